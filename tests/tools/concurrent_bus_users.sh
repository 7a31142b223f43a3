#!/bin/sh
# Several runs of vesk at once on one bus file: PUT_LOOPS loops of `vesk put`
# (each its own files on one NVRAM device) beside ADD_LOOPS loops of `vesk sim
# add` (devices of family 01, each taking the next free serial number), ROUNDS
# runs each. Afterwards the exit statuses must be true to the bus file: every put
# that exited 0 left its file with its text, every sim add that exited 0 left the
# device it named, and nothing else is on the bus.
#
#   concurrent_bus_users.sh VESK WORK_DIR BUS_TEMPLATE [PUT_LOOPS ADD_LOOPS ROUNDS]
#
# The caller's environment names the settings (VESK32_REGISTRY); the bus file is
# WORK_DIR/bus.json.
set -u
vesk=$1
work=$2
template=$3
put_loops=${4:-4}
add_loops=${5:-2}
rounds=${6:-40}

rm -rf "$work"
mkdir -p "$work/log"
cp "$template" "$work/bus.json"
export VSIM32_BUS="$work/bus.json"
unset VSIM32_BUS_DIR
export VSIM32_STATE_DIR="$work/state"

"$vesk" format --family 0C > "$work/log/format" 2>&1 || { cat "$work/log/format"; exit 1; }

# One loop: runs its command ROUNDS times and writes, per run, "<exit> <what>" to
# its record, <what> being the file written or the ROM number the tool reported.
put_loop() {
  loop=$1
  i=0
  while [ "$i" -lt "$rounds" ]; do
    if "$vesk" put --text "text of P$loop.$i" "/P$loop.$i" --family 0C > "$work/log/put$loop.$i" 2>&1; then
      echo "0 /P$loop.$i" >> "$work/put$loop"
    else
      echo "1 /P$loop.$i" >> "$work/put$loop"
    fi
    i=$((i + 1))
  done
}

add_loop() {
  loop=$1
  i=0
  while [ "$i" -lt "$rounds" ]; do
    if "$vesk" sim add 01 > "$work/log/add$loop.$i" 2>&1; then
      rom=$(sed -n 's/^added device \([0-9A-F]\{16\}\) to .*/\1/p' "$work/log/add$loop.$i")
      echo "0 $rom" >> "$work/add$loop"
    else
      echo "1 -" >> "$work/add$loop"
    fi
    i=$((i + 1))
  done
}

started=$(date +%s)
pids=""
n=0
while [ "$n" -lt "$put_loops" ]; do
  : > "$work/put$n"
  put_loop "$n" &
  pids="$pids $!"
  n=$((n + 1))
done
n=0
while [ "$n" -lt "$add_loops" ]; do
  : > "$work/add$n"
  add_loop "$n" &
  pids="$pids $!"
  n=$((n + 1))
done
for pid in $pids; do wait "$pid"; done
echo "$((put_loops * rounds)) puts and $((add_loops * rounds)) sim adds in $(($(date +%s) - started)) s"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$vesk" ls --family 0C --json > "$work/ls.json" 2> "$work/log/ls" || fail "vesk ls: $(cat "$work/log/ls")"
"$vesk" sim show > "$work/show.txt" 2> "$work/log/show" || fail "vesk sim show: $(cat "$work/log/show")"

put_done=0
put_refused=0
n=0
while [ "$n" -lt "$put_loops" ]; do
  while read -r code file; do
    name=${file#/}
    text=$("$vesk" cat "$file" --family 0C 2>&1)
    if [ "$code" = 0 ]; then
      put_done=$((put_done + 1))
      [ "$text" = "text of $name" ] || fail "$file: put exited 0, yet cat gives \"$text\""
    else
      put_refused=$((put_refused + 1))
      [ "$text" != "text of $name" ] || fail "$file: put exited non-zero, yet the file is there"
    fi
  done < "$work/put$n"
  n=$((n + 1))
done

add_done=0
add_refused=0
n=0
while [ "$n" -lt "$add_loops" ]; do
  while read -r code rom; do
    if [ "$code" = 0 ]; then
      add_done=$((add_done + 1))
      [ -n "$rom" ] || fail "a sim add exited 0 without naming its device"
      grep -q " $rom" "$work/show.txt" || fail "device $rom: sim add exited 0, the device is not on the bus"
    else
      add_refused=$((add_refused + 1))
    fi
  done < "$work/add$n"
  n=$((n + 1))
done
on_bus=$(grep -c " 01[0-9A-F]\{14\}" "$work/show.txt")
[ "$on_bus" -eq "$add_done" ] || fail "$on_bus devices of family 01 on the bus, $add_done sim adds exited 0"
files=$(grep -c "\"name\": \"P" "$work/ls.json")
[ "$files" -eq "$put_done" ] || fail "$files files on the device, $put_done puts exited 0"

echo "puts: $put_done saved, $put_refused refused; sim adds: $add_done saved, $add_refused refused"
for log in "$work"/log/put* "$work"/log/add*; do
  if grep -q "vesk:" "$log"; then
    echo "--- $log"
    cat "$log"
  fi
done | head -n 40
# Every run should have succeeded: with the lock, none of them has a reason to fail.
[ "$put_refused" -eq 0 ] || fail "$put_refused puts failed"
[ "$add_refused" -eq 0 ] || fail "$add_refused sim adds failed"
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "nothing lost"
