# bash completion for sorv_attr: commands, options, their values, type codes, and the attribute
# names of the paths on the line for get, rm, rename and set.

# The words of the line, with those that bash split at ':' (as in BEOS:TYPE) joined again, into
# _sorv_attr_words, and the index of the word at the cursor, found by its place on the line
# (an empty one where the cursor stands between words), into _sorv_attr_cword.
_sorv_attr_join_words() {
  local line=$COMP_LINE pos=0 i word blanks start
  _sorv_attr_words=()
  _sorv_attr_cword=-1
  for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
    word=${COMP_WORDS[i]}
    blanks=${line:pos}
    blanks=${blanks%%[![:space:]]*}
    start=$((pos + ${#blanks}))
    if ((_sorv_attr_cword < 0 && COMP_POINT > pos && COMP_POINT < start)); then
      _sorv_attr_words+=("")
      _sorv_attr_cword=$((${#_sorv_attr_words[@]} - 1))
    fi
    if ((i > 0 && ${#blanks} == 0)) && [[ $word == :* || ${_sorv_attr_words[-1]} == *: ]]; then
      _sorv_attr_words[-1]+=$word
    else
      _sorv_attr_words+=("$word")
    fi
    pos=$((start + ${#word}))
    if ((_sorv_attr_cword < 0 && COMP_POINT >= start && COMP_POINT <= pos)); then
      _sorv_attr_cword=$((${#_sorv_attr_words[@]} - 1))
    fi
  done
  if ((_sorv_attr_cword < 0)); then
    _sorv_attr_words+=("")
    _sorv_attr_cword=$((${#_sorv_attr_words[@]} - 1))
  fi
}

# The word as the shell passes it, its quotes and backslashes taken away; a word that could
# expand to anything else (a variable, a command, a pattern) is left as it is.
_sorv_attr_dequote() {
  if [[ $1 == *[\$\`*?[]* ]]; then
    printf '%s' "$1"
  else
    eval "printf '%s' $1" 2>/dev/null
  fi
}

# The attribute names of the paths given, one a line, as sorv_attr list shows them.
_sorv_attr_names() {
  local path record
  for path in "$@"; do
    while IFS= read -r -d '' record; do
      record=${record#"$path"$'\t'}
      printf '%s\n' "${record%%$'\t'*}"
    done < <(sorv_attr list -0 -- "$path" 2>/dev/null)
  done | sort -u
}

_sorv_attr() {
  local cur prev command options values
  _sorv_attr_join_words
  cur=${_sorv_attr_words[_sorv_attr_cword]}
  prev=${_sorv_attr_words[_sorv_attr_cword - 1]}
  COMPREPLY=()
  if ((_sorv_attr_cword == 1)); then
    COMPREPLY=($(compgen -W "list get set rm rename dump restore copy clear scan --help
      --version" -- "$cur"))
    return
  fi
  command=${_sorv_attr_words[1]}
  local walk="-R --recursive -x --one-file-system -0 --null --threads --progress --no-progress"
  case $command in
    list) options="-l --long --json $walk" ;;
    get) options="-e --encoding -H --with-filename --no-filename -0 --null" ;;
    set) options="--create --text --value-file -e --encoding" ;;
    dump) options="-e --encoding -m --match -P --absolute-names $walk" ;;
    copy | clear) options="-m --match" ;;
  esac
  options+=" -h --help"

  case $prev in
    -e | --encoding)
      case $command in
        get) values="text hex base64 raw" ;;
        set) values="text raw" ;;
        dump) values="hex base64 text" ;;
      esac
      COMPREPLY=($(compgen -W "$values" -- "$cur"))
      return
      ;;
    --value-file)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --threads | -m | --match)
      return
      ;;
  esac
  if [[ $cur == -?* ]] && ! [[ $command == set && $cur =~ ^-[0-9] ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi

  # The operands before the cursor and after it, options and their values left out.
  local i word ended=0 before=0 valueFile=0
  local -a after=()
  for ((i = 2; i < ${#_sorv_attr_words[@]}; i++)); do
    word=${_sorv_attr_words[i]}
    ((i == _sorv_attr_cword)) && continue
    if ((!ended)) && [[ $word == -- ]]; then
      ended=1
      continue
    fi
    if ((!ended)) && [[ $word == -?* ]] && ! [[ $command == set && $word =~ ^-[0-9] ]]; then
      case $word in
        --value-file*) valueFile=1 ;;
      esac
      case $word in
        -e | --encoding | --value-file | --threads | -m | --match) ((i++)) ;;
      esac
      continue
    fi
    if ((i < _sorv_attr_cword)); then
      ((before++))
    else
      after+=("$(_sorv_attr_dequote "$word")")
    fi
  done

  # How many attribute arguments come before the paths, and which of them is a name or a type.
  local leading=0 kind=
  case $command in
    get | rm) leading=1 ;;
    rename) leading=2 ;;
    set) leading=$((valueFile ? 2 : 3)) ;;
  esac
  if ((before < leading)); then
    case $command:$before in
      get:0 | rm:0 | rename:0 | set:0) kind=name ;;
      set:1) kind=type ;;
    esac
  fi
  case $kind in
    name)
      local name colon=${cur%"${cur##*:}"}
      while IFS= read -r name; do
        [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "${name#"$colon"}")")
      done < <(_sorv_attr_names "${after[@]}")
      ;;
    type)
      COMPREPLY=($(compgen -W "CSTR MIME MIMS BOOL BYTE SHRT LONG LLNG UBYT USHT ULNG ULLG TIME
        RAWT CHAR RREF ANYT PNTR OPTR MSGG MSNG" -- "$cur"))
      ;;
    *)
      if ((before >= leading)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      ;;
  esac
}

complete -F _sorv_attr sorv_attr
