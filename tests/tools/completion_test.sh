#!/bin/bash
# The bash completion of vesk against the built tool: each row is the command line
# typed so far and the words the completion must offer, exactly.
#
#   completion_test.sh <completion script> <folder of vesk> <bus file template>
set -u
source "$1"
PATH="$2:$PATH"
# The listings that complete values run on a bus of the test's own, in a fresh home.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work
unset VESK32_REGISTRY XDG_CONFIG_HOME XDG_STATE_HOME VSIM32_BUS_DIR VSIM32_STATE_DIR
export VSIM32_BUS=$work/bus.json
cp "$3" "$VSIM32_BUS"
vesk format --family 0C >/dev/null &&
  vesk mkdir -p /LOGS/OLD --family 0C >/dev/null &&
  vesk put --text x /LOGS/TEMP.1 --family 0C >/dev/null || { echo "cannot prepare the bus"; exit 1; }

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
expect "vesk map --color " "always auto never"
expect "vesk cat --speed " "auto normal overdrive"
expect "vesk dump --port 1" "1 10 11 12 13 14 15"
expect "vesk dump --family 0" "04 0B 0C"
expect "vesk dump --rom 0C" "0C01000000000032"
expect "vesk ls --family 0C /L" "/LOGS/"
expect "vesk cat --family 0C /LOGS/" "/LOGS/OLD/ /LOGS/TEMP.1"
expect "vesk rm --family 0C /LOGS/T" "/LOGS/TEMP.1"
exit $((failures > 0))
