#!/usr/bin/env bash
# Runs the bash completion of sorv_attr in bash as bash runs it: COMP_WORDS split as bash splits
# them (also at ':'), the line and the cursor, and checks what it offers.
# Usage: completion_test.sh COMPLETION_FILE DIRECTORY_OF_SORV_ATTR
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
PATH=$(cd "$2" && pwd):$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
: >doc
: >'two words'
sorv_attr set BEOS:TYPE MIMS text/plain doc &&
  sorv_attr set Title CSTR hello doc &&
  sorv_attr set 'Page count' LONG 3 'two words' &&
  sorv_attr set user.origin RAWT x doc || exit 1
# shellcheck source=/dev/null
source "$completion"

failures=0
# expect WANTED LINE: LINE is what was typed with '^' at the cursor, split into COMP_WORDS as
# bash splits it, at blanks outside quotes and around each ':'; WANTED is the offers joined by
# '|'.
expect() {
  local wanted=$1 line=${2/^/} point=${2%%^*}
  local i c quote= word= started=0
  COMP_LINE=$line
  COMP_POINT=${#point}
  COMP_WORDS=()
  COMP_CWORD=-1
  for ((i = 0; i <= ${#line}; i++)); do
    c=${line:i:1}
    ((i == COMP_POINT)) && COMP_CWORD=${#COMP_WORDS[@]}
    if [[ -z $quote && ( $c == " " || -z $c || $c == : ) ]]; then
      ((started)) && COMP_WORDS+=("$word")
      ((started && i == COMP_POINT)) && COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      word= started=0
      if [[ $c == : ]]; then
        COMP_WORDS+=(":")
        ((i + 1 == COMP_POINT)) && COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      fi
      continue
    fi
    [[ $c == "'" ]] && { [[ -z $quote ]] && quote=1 || quote=; }
    word+=$c started=1
  done
  # The cursor after a blank stands on a new, empty word.
  ((COMP_CWORD >= ${#COMP_WORDS[@]})) && COMP_WORDS+=("")
  COMPREPLY=()
  _sorv_attr
  local got
  got=$(IFS='|'; echo "${COMPREPLY[*]}")
  if [[ $got != "$wanted" ]]; then
    echo "FAIL: '$2' offers '$got', not '$wanted'"
    failures=$((failures + 1))
  fi
}

expect "rm|rename|restore" "sorv_attr r^"
expect "--with-filename" "sorv_attr get --wi^"
expect "text|hex|base64|raw" "sorv_attr get -e ^"
expect "hex|base64|text" "sorv_attr dump --encoding ^"
expect "LONG|LLNG" "sorv_attr set N L^"
# The names of the paths that follow on the line, the typed ones as they are shown.
expect "BEOS:TYPE|Title|user.origin" "sorv_attr get ^ doc"
expect "Title" "sorv_attr rm T^ doc"
expect "Page\\ count" "sorv_attr get P^ 'two words'"
expect "TYPE" "sorv_attr get BEOS:^ doc"
expect "TYPE" "sorv_attr get BEOS:T^ doc"
expect "BEOS:TYPE|Title|user.origin" "sorv_attr rename ^ New doc"
# After the name come paths; a negative VALUE of set is no option.
expect "doc" "sorv_attr get Title d^"
expect "" "sorv_attr set N LONG -^"
expect "doc" "sorv_attr set N LONG -5 d^"
expect "doc" "sorv_attr set --value-file f N LONG d^"

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "bash completion: all offers as expected"
