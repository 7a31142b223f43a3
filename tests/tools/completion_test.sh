#!/bin/bash
# The bash completion of vesk against the built tool: each row is the command line
# typed so far and the words the completion must offer, exactly.
#
#   completion_test.sh <completion script> <folder of vesk>
set -u
source "$1"
PATH="$2:$PATH"

failures=0
expect() {
  local line=$1 expected=$2
  read -r -a COMP_WORDS <<<"$line"
  # A line that ends in a blank completes a new, empty word.
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vesk
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  if [[ "$got" != "$expected " ]]; then
    echo "completing \"$line\": got \"$got\", expected \"$expected \""
    failures=$((failures + 1))
  fi
}

expect "vesk d" "devices df dump"
expect "vesk packet " "read write"
expect "vesk packet w" "write"
expect "vesk sim a" "add alarm"
expect "vesk dump --ra" "--raw"
expect "vesk program --k" "--keep-zeros"
expect "vesk --port 0 dump --fa" "--family"
expect "vesk devices --family 0C --j" "--json"
expect "vesk nosuch" ""
exit $((failures > 0))
