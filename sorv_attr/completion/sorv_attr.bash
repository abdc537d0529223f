# bash completion for sorv_attr: commands, options, their values, type codes, and the attribute
# names of the first path on the line for get, rm, rename and set.
#
# The line is never given to eval, to a command substitution or to a redirection. Its words are
# read from COMP_LINE by the shell's rules of quoting in plain parameter expansion; a word whose
# value only an expansion could tell (a variable, a command, a pattern, ~user) is of unknown value
# and is neither read nor completed.

# The end of a word: it joins the words unless it is the target of a redirection.
_sorv_attr_end_word() {
  if ((!isTarget)); then
    words+=("$value")
    known+=("$ok")
  fi
  inword=0
}

# The cursor stands between words: an empty word there, unless a redirection wants its target.
_sorv_attr_cursor_between() {
  ((seen)) && return
  seen=1
  if ((redirect)); then
    target=1
    return
  fi
  cword=${#words[@]}
  words+=("")
  known+=(1)
}

# The cursor stands in the word being read: what of it is typed, and what readline will keep of
# it, which is up to a quote still open or else up to the last unquoted break character.
_sorv_attr_cursor_in_word() {
  ((seen)) && return
  seen=1
  if ((isTarget)); then
    target=1
    return
  fi
  cword=${#words[@]}
  cur=$value curOk=$ok kept=${value:0:keep} quoting=
  case $state in
    "'" | '"')
      quoting=$state kept=${value:0:open}
      ;;
    "\$'")
      _sorv_attr_ansi "$ansi"
      cur+=$decoded quoting=$state kept=${value:0:open}
      ((ansiEscape)) && curOk=0
      ;;
    '') ((dollar)) && curOk=0 ;;
    *) curOk=0 ;;
  esac
}

# The value of the text of a $'...' quote, as bash decodes it, into decoded; like bash it ends at
# a NUL.
_sorv_attr_ansi() {
  local raw=$1 j c digits code
  decoded=
  for ((j = 0; j < ${#raw}; j++)); do
    c=${raw:j:1}
    if [[ $c != '\' ]]; then
      decoded+=$c
      continue
    fi
    ((j++))
    c=${raw:j:1}
    code=
    case $c in
      a) decoded+=$'\a' ;;
      b) decoded+=$'\b' ;;
      e | E) decoded+=$'\e' ;;
      f) decoded+=$'\f' ;;
      n) decoded+=$'\n' ;;
      r) decoded+=$'\r' ;;
      t) decoded+=$'\t' ;;
      v) decoded+=$'\v' ;;
      \\ | \' | \" | \?) decoded+=$c ;;
      [0-7])
        digits=${raw:j:3}
        digits=${digits%%[!0-7]*}
        ((j += ${#digits} - 1))
        code=$((8#$digits & 255))
        ;;
      x | u | U)
        case $c in
          x) digits=${raw:j+1:2} ;;
          u) digits=${raw:j+1:4} ;;
          U) digits=${raw:j+1:8} ;;
        esac
        digits=${digits%%[![:xdigit:]]*}
        if [[ -z $digits ]]; then
          decoded+=\\$c
        elif [[ $c == x ]]; then
          code=$((16#$digits))
          ((j += ${#digits}))
        else
          ((16#$digits == 0)) && return
          printf -v c "\\$c$digits"
          decoded+=$c
          ((j += ${#digits}))
        fi
        ;;
      c)
        ((j++))
        c=${raw:j:1}
        if [[ $c == '?' ]]; then
          code=127
        else
          printf -v code %d "'${c^}"
          code=$((code & 31))
        fi
        ;;
      '') decoded+=\\ ;;
      *) decoded+=\\$c ;;
    esac
    if [[ -n $code ]]; then
      ((code == 0)) && return
      printf -v code %o "$code"
      printf -v c "\\$code"
      decoded+=$c
    fi
  done
}

# Reads LINE, up to the end of the command at the cursor at POINT, into the caller's variables:
# words and known (each word's value, and 1 where it needs no expansion), cword (the index of the
# word at the cursor, an empty one between words), cur and curOk (that word's value up to the
# cursor, and whether it needs no expansion), kept (the start of cur that readline keeps of the
# word it completes), quoting (the quote that is open at the cursor: ', " or $') and target (1
# when the cursor is on the target of a redirection).
_sorv_attr_parse() {
  local line=$1 point=$2
  local breaks=${COMP_WORDBREAKS-$' \t\n"\'@><=;|&(:'} home=${HOME-}
  local i n=${#line} c next state= inword=0 value= ok=1 keep=0 open=0 start=0 dollar=0
  local isTarget=0 redirect=0 seen=0 ansi= decoded= depth=0 nestOpen= nestClose= nestReturn=
  local nestQuote= nestEscape=0 ansiEscape=0 comments=0 base=0 chunk=${1:0:128} run plain=1
  shopt -q interactive_comments && comments=1
  [[ $breaks == *[A-Za-z0-9._/,+%-]* ]] && plain=0
  words=() known=() cword=-1 cur= curOk=1 kept= quoting= target=0
  for ((i = 0; i <= n; i++)); do
    # Characters are taken from a slice of the line, as a substring costs its offset's length.
    if ((i < base || i - base > 126)); then
      base=$i chunk=${line:i:128}
    fi
    c=${chunk:i-base:1}
    next=${chunk:i-base+1:1}
    if [[ -z $state ]] && ((!inword)); then
      if [[ $c == [[:blank:]] ]]; then
        ((i == point)) && _sorv_attr_cursor_between
        continue
      fi
      # The end of the command: whatever follows belongs to another.
      if [[ -z $c || $c == [$'\n;|()'] || ($c == '&' && $next != '>') ]] ||
        { ((comments)) && [[ $c == '#' ]]; }; then
        ((i == point)) && _sorv_attr_cursor_between
        break
      fi
      # A redirection: its operator, and then its target, which is no argument.
      if [[ $c == [\<\>] && $next != '(' || $c == '&' ]]; then
        ((i == point)) && _sorv_attr_cursor_between
        while [[ ${line:i+1:1} == [\<\>\&\|] ]]; do
          ((i++))
          ((i == point && !seen)) && seen=1 target=1
        done
        redirect=1
        continue
      fi
      inword=1 value= ok=1 keep=0 start=$i isTarget=$redirect redirect=0
    fi
    ((i == point)) && _sorv_attr_cursor_in_word
    case $state in
      '')
        if ((dollar)); then
          dollar=0
          open=${#value}
          if [[ $c == "'" ]]; then
            state="\$'" ansi=
          else
            state='"'
          fi
          continue
        fi
        case $c in
          '')
            _sorv_attr_end_word
            break
            ;;
          [[:blank:]])
            _sorv_attr_end_word
            ;;
          [$'\n;|()&<>'])
            if [[ $c == [\<\>] && $next == '(' ]]; then
              # <(...) and >(...) are expansions.
              ok=0 nestOpen='(' nestClose=')' nestReturn= depth=1 state=nest
              ((i + 1 == point)) && _sorv_attr_cursor_in_word
              ((i++))
              continue
            fi
            # A word of digits just before < or > names a file descriptor.
            [[ $c == [\<\>] && ${line:start:i-start} =~ ^[0-9]+$ ]] && isTarget=1 &&
              ((seen && cword == ${#words[@]})) && target=1 cword=-1
            _sorv_attr_end_word
            ((i--))
            ;;
          \\) state=esc ;;
          "'")
            open=${#value} state="'"
            ;;
          '"')
            open=${#value} state='"'
            ;;
          '$')
            case $next in
              '(' | '{')
                ok=0 nestOpen=$next nestReturn= depth=1 state=nest
                [[ $next == '(' ]] && nestClose=')' || nestClose='}'
                ((i + 1 == point)) && _sorv_attr_cursor_in_word
                ((i++))
                ;;
              "'" | '"') dollar=1 ;;
              [[:alnum:]_@*#?\$!-]) ok=0 ;;
              *) value+=$c ;;
            esac
            ;;
          '`')
            ok=0 nestOpen= nestClose='`' nestReturn= depth=1 state=nest
            ;;
          [*?+@!])
            if [[ $next == '(' ]]; then
              # An extended pattern, as @(a|b).
              ok=0 nestOpen='(' nestClose=')' nestReturn= depth=1 state=nest
              ((i + 1 == point)) && _sorv_attr_cursor_in_word
              ((i++))
              continue
            fi
            case $c in
              [*?]) ok=0 ;;
              '!') [[ -o histexpand && $next != [[:blank:]=\"] && -n $next ]] && ok=0 ;;
            esac
            value+=$c
            ;;
          '[' | '{')
            ok=0 value+=$c
            ;;
          '~')
            if ((i == start)) && [[ -z $next || $next == [/[:blank:]$'\n;|&<>()'] ]] &&
              [[ -n $home ]]; then
              value+=$home
            else
              ((i == start)) && ok=0
              value+=$c
            fi
            ;;
          *)
            value+=$c
            [[ $breaks == *"$c"* ]] && keep=${#value}
            # The plain characters that follow, at once, up to the cursor.
            if ((plain)); then
              run=${chunk:i-base+1}
              run=${run%%[!A-Za-z0-9._/,+%-]*}
              ((point > i && point <= i + ${#run})) && run=${run:0:point-i-1}
              value+=$run
              ((i += ${#run}))
            fi
            ;;
        esac
        ;;
      esc)
        [[ -z $c ]] && break
        [[ $c != $'\n' ]] && value+=$c
        state=
        ;;
      "'")
        [[ -z $c ]] && break
        [[ $c == "'" ]] && state= || value+=$c
        ;;
      '"')
        case $c in
          '') break ;;
          '"') state= ;;
          \\) state='"\' ;;
          '$')
            case $next in
              '(' | '{')
                ok=0 nestOpen=$next nestReturn='"' depth=1 state=nest
                [[ $next == '(' ]] && nestClose=')' || nestClose='}'
                ((i + 1 == point)) && _sorv_attr_cursor_in_word
                ((i++))
                ;;
              [[:alnum:]_@*#?\$!-]) ok=0 ;;
              *) value+=$c ;;
            esac
            ;;
          '`') ok=0 nestOpen= nestClose='`' nestReturn='"' depth=1 state=nest ;;
          '!')
            [[ -o histexpand && $next != [[:blank:]=\"] && -n $next ]] && ok=0
            value+=$c
            ;;
          *) value+=$c ;;
        esac
        ;;
      '"\')
        [[ -z $c ]] && break
        if [[ $c == [\$\`\"\\] ]]; then
          value+=$c
        elif [[ $c != $'\n' ]]; then
          value+=\\$c
        fi
        state='"'
        ;;
      "\$'")
        [[ -z $c ]] && break
        if ((ansiEscape)); then
          ansi+=$c ansiEscape=0
        elif [[ $c == \\ ]]; then
          ansi+=$c ansiEscape=1
        elif [[ $c == "'" ]]; then
          _sorv_attr_ansi "$ansi"
          value+=$decoded state=
        else
          ansi+=$c
        fi
        ;;
      nest)
        # A command, a parameter, a pattern: unknown, read only to find where it ends.
        [[ -z $c ]] && break
        if ((nestEscape)); then
          nestEscape=0
        elif [[ $c == \\ && $nestQuote != "'" ]]; then
          nestEscape=1
        elif [[ -n $nestQuote ]]; then
          [[ $c == "$nestQuote" ]] && nestQuote=
        elif [[ $c == [\'\"] && $nestClose != '`' ]]; then
          nestQuote=$c
        elif [[ $c == "$nestClose" ]] && ((--depth == 0)); then
          state=$nestReturn
        elif [[ -n $nestOpen && $c == "$nestOpen" ]]; then
          ((depth++))
        fi
        ;;
    esac
  done
  # A word still in a quote at the end is not all typed yet (or bash cut the line short there).
  if ((inword)); then
    [[ -n $state ]] && ok=0
    _sorv_attr_end_word
  fi
}

# Of the values given, those that begin as the word at the cursor, quoted as it is open, and
# without the start that readline keeps, into COMPREPLY; a single one ends the quote that the
# caller's closing names.
_sorv_attr_offer() {
  local candidate rest quoted j c code
  local sq="'" sqEscaped="'\\''"
  ((curOk)) || return
  for candidate; do
    [[ $candidate == "$cur"* ]] || continue
    rest=${candidate#"$kept"}
    case $quoting in
      "'") quoted=${rest//"$sq"/"$sqEscaped"} ;;
      '"')
        quoted=
        for ((j = 0; j < ${#rest}; j++)); do
          c=${rest:j:1}
          [[ $c == [\$\`\"\\] ]] && quoted+=\\
          quoted+=$c
        done
        ;;
      "\$'")
        quoted=
        for ((j = 0; j < ${#rest}; j++)); do
          c=${rest:j:1}
          if [[ $c == [\'\\] ]]; then
            quoted+=\\$c
          elif [[ $c == [[:cntrl:]] ]]; then
            printf -v code '\\%03o' "'$c"
            quoted+=$code
          else
            quoted+=$c
          fi
        done
        ;;
      *) printf -v quoted %q "$rest" ;;
    esac
    COMPREPLY+=("$quoted")
  done
  [[ -n $closing ]] && ((${#COMPREPLY[@]} == 1)) && COMPREPLY[0]+=$closing
}

# The attribute names of one path, as sorv_attr list shows them, into names.
_sorv_attr_names() {
  local record
  names=()
  while IFS= read -r -d '' record; do
    # PATH<TAB>NAME<TAB>TYPE<TAB>SIZE<TAB>ORIGIN, where only the name and the path may hold a tab.
    [[ $record == "$1"$'\t'* ]] || continue
    record=${record#"$1"$'\t'}
    record=${record%$'\t'*}
    record=${record%$'\t'*}
    names+=("${record%$'\t'*}")
  done < <(command sorv_attr list -0 -- "$1" 2>/dev/null)
}

# The commands, into commands.
_sorv_attr_commands() {
  commands=(list get set rm rename dump restore copy clear scan index find)
}

# The options of COMMAND, or with '' those before a command, into specs: each option as its letter
# and its name joined by '|' (either alone where it has no other), with '=' after one that takes a
# value. The test sorv_attr_option_tables checks them against the commands' tables.
_sorv_attr_specs() {
  local lists=(--files-from= --files0-from=)
  local walk=(-R\|--recursive -x\|--one-file-system -L\|--dereference -0\|--null --threads=
    --progress --no-progress "${lists[@]}")
  case $1 in
    '')
      specs=(-h\|--help --version)
      return
      ;;
    list) specs=(-l\|--long --json "${walk[@]}") ;;
    get)
      specs=(-e\|--encoding= -H\|--with-filename --no-filename -0\|--null --only-values
        -L\|--dereference "${lists[@]}")
      ;;
    set)
      specs=(--create --text --value-file= -e\|--encoding= -L\|--dereference --null --threads=
        "${lists[@]}")
      ;;
    dump) specs=(-e\|--encoding= -m\|--match= -P\|--absolute-names "${walk[@]}") ;;
    rm | rename) specs=(-L\|--dereference -0\|--null "${lists[@]}") ;;
    restore) specs=(-P\|--absolute-names --threads=) ;;
    copy | clear) specs=(-m\|--match= -L\|--dereference -0\|--null --threads= "${lists[@]}") ;;
    'index build')
      specs=(--db= -x\|--one-file-system --threads= --names= --trigrams= --force --progress
        --no-progress)
      ;;
    'index update') specs=(--db= --threads= --progress --no-progress) ;;
    'index query') specs=(--db= -0\|--null --json --print= --count --limit= --check --explain) ;;
    'index stats') specs=(--db=) ;;
    find)
      specs=(-x\|--one-file-system -L\|--dereference -P\|--no-dereference -0\|--null --json
        --print= --count -q\|--quiet --explain --threads= --index= --max-age= "${lists[@]}")
      ;;
    *) specs=() ;;
  esac
  specs+=(-h\|--help)
}

# The names of the options in specs, letters and long names alike, into options.
_sorv_attr_options() {
  local spec
  options=()
  for spec in "${specs[@]}"; do
    spec=${spec%=}
    [[ $spec == -[!-]* ]] && options+=("${spec%%|*}")
    [[ $spec == *--* ]] && options+=("--${spec#*--}")
  done
}

# The long option of the command's options that OPTION names in full or as the only one that
# begins with it, into long.
_sorv_attr_long() {
  local option
  long=
  for option in "${options[@]}"; do
    [[ $option == --* && $option == "$1"* ]] || continue
    if [[ $option == "$1" ]]; then
      long=$option
      return
    fi
    [[ -n $long ]] && long=- || long=$option
  done
  [[ $long == - ]] && long=
}

# Whether WORD is an option whose value is the next word; the option, by its long name where it
# has one, into valued.
_sorv_attr_takes_value() {
  local spec j
  valued=
  case $1 in
    --*=*) return 1 ;;
    --*)
      _sorv_attr_long "$1"
      [[ -n $long ]] || return 1
      for spec in "${specs[@]}"; do
        if [[ $spec == "$long=" || $spec == *"|$long=" ]]; then
          valued=$long
          return 0
        fi
      done
      return 1
      ;;
    -?*)
      # Letters joined: the first that takes a value takes the rest of the word, or the next.
      for ((j = 1; j < ${#1}; j++)); do
        for spec in "${specs[@]}"; do
          [[ $spec == "-${1:j:1}"* && $spec == *= ]] || continue
          ((j == ${#1} - 1)) || return 1
          valued=${spec#*|}
          valued=${valued%=}
          return 0
        done
      done
      return 1
      ;;
    *) return 1 ;;
  esac
}

# The subcommands of index, their options, and files for --db and for the paths.
_sorv_attr_index() {
  if ((cword == 2)); then
    _sorv_attr_specs index
    _sorv_attr_options
    _sorv_attr_offer build update query stats "${options[@]}"
    return
  fi
  ((known[2])) || return
  local sub=${words[2]}
  case $sub in
    build | update | query | stats) ;;
    *) return ;;
  esac
  _sorv_attr_specs "index $sub"
  _sorv_attr_options
  if [[ $cur == --*=* ]]; then
    _sorv_attr_long "${cur%%=*}"
    valued=$long
  elif ! _sorv_attr_takes_value "${words[cword - 1]}"; then
    valued=
  fi
  case $valued in
    '') ;;
    --db)
      compopt -o default 2>/dev/null
      return
      ;;
    *) return ;;
  esac
  if [[ $cur == -?* ]]; then
    _sorv_attr_offer "${options[@]}"
    return
  fi
  case $sub in
    build | query) compopt -o default 2>/dev/null ;;
  esac
}

_sorv_attr() {
  local -a words known commands specs options names
  local cword cur curOk kept quoting target command valued long
  _sorv_attr_parse "$COMP_LINE" "$COMP_POINT"
  # Readline completes a quote that is open at the cursor as one that ends there, and closes it
  # itself only at the end of the line: the words after the cursor are read so too, and a single
  # offer closes it. Where the quote does end at the cursor, the offer only fills it.
  local closing=
  if [[ -n $quoting ]]; then
    closing=${quoting: -1}
    if [[ ${COMP_LINE:COMP_POINT:1} == "$closing" ]]; then
      closing=
      compopt -o nospace 2>/dev/null
    else
      _sorv_attr_parse "${COMP_LINE:0:COMP_POINT}$closing${COMP_LINE:COMP_POINT}" "$COMP_POINT"
      ((COMP_POINT == ${#COMP_LINE})) && closing=
    fi
  fi
  COMPREPLY=()
  if ((target)); then
    compopt -o default 2>/dev/null
    return
  fi
  ((cword > 0)) || return
  if ((cword == 1)); then
    _sorv_attr_commands
    _sorv_attr_specs ''
    _sorv_attr_options
    _sorv_attr_offer "${commands[@]}" "${options[@]}"
    return
  fi
  ((known[1])) || return
  command=${words[1]}
  if [[ $command == index ]]; then
    _sorv_attr_index
    return
  fi
  _sorv_attr_specs "$command"
  _sorv_attr_options

  # The value of an option, given as its next word or after '='.
  local -a encodings=()
  case $command in
    get) encodings=(text hex base64 raw) ;;
    set) encodings=(text raw) ;;
    dump) encodings=(hex base64 text) ;;
  esac
  local prefix=
  if [[ $cur == --*=* ]]; then
    _sorv_attr_long "${cur%%=*}"
    valued=$long prefix=${cur%%=*}=
  elif ! _sorv_attr_takes_value "${words[cword - 1]}"; then
    valued=
  fi
  case $valued in
    '') ;;
    --encoding)
      _sorv_attr_offer "${encodings[@]/#/"$prefix"}"
      return
      ;;
    --value-file | --files-from | --files0-from)
      compopt -o default 2>/dev/null
      return
      ;;
    *) return ;;
  esac
  [[ $cur == --*=* ]] && return
  if [[ $cur == -?* ]] && ! [[ $command == set && $cur =~ ^-[0-9] ]]; then
    _sorv_attr_offer "${options[@]}"
    return
  fi

  # The operands before the cursor, and the index of each after it; options and their values
  # left out.
  local i word ended=0 before=0 valueFile=0
  local -a after=()
  for ((i = 2; i < ${#words[@]}; i++)); do
    ((i == cword)) && continue
    word=${words[i]}
    if ((!ended && known[i])) && [[ $word == -?* ]] &&
      ! [[ $command == set && $word =~ ^-[0-9] ]]; then
      if [[ $word == -- ]]; then
        ended=1
        continue
      fi
      _sorv_attr_long "${word%%=*}"
      [[ $long == --value-file ]] && valueFile=1
      _sorv_attr_takes_value "$word" && ((i + 1 != cword)) && ((i++))
      continue
    fi
    if ((i < cword)); then
      ((before++))
    else
      after+=("$i")
    fi
  done

  # How many attribute arguments come before the paths; the name takes those of the first path.
  # find's query is typed, not completed.
  local leading=0
  case $command in
    find)
      ((before >= 1)) && compopt -o default 2>/dev/null
      return
      ;;
    get | rm) leading=1 ;;
    rename) leading=2 ;;
    set) leading=$((valueFile ? 2 : 3)) ;;
  esac
  if ((before == 0 && leading > 0)); then
    local path=${after[leading - 1]-}
    if [[ -n $path ]] && ((known[path])); then
      _sorv_attr_names "${words[path]}"
      _sorv_attr_offer "${names[@]}"
    fi
  elif [[ $command == set ]] && ((before == 1)); then
    _sorv_attr_offer CSTR MIME MIMS BOOL BYTE SHRT LONG LLNG UBYT USHT ULNG ULLG FLOT DBLE TIME \
      RAWT CHAR RREF ANYT PNTR OPTR MSGG MSNG bool int8 int16 int32 int64 uint8 uint16 uint32 \
      uint64 float double time text mime raw
  elif ((before >= leading)); then
    compopt -o default 2>/dev/null
  fi
}

complete -F _sorv_attr sorv_attr
