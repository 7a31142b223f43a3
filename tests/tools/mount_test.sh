#!/bin/bash
# vesk mount for real, through FUSE, on the simulated bus: a tree copied in and
# compared, the everyday commands, a device that fills up, names the device cannot
# hold, a power cut during a copy over a file, a file open at umount and SIGTERM,
# and the mount points and second mounts that are refused. After each mount, vesk
# itself must see what the folder showed.
#
# mount_test.sh VESK_DIR BUSES_DIR SETTINGS WORK_DIR
# Exit 77 (counted as skipped) where /dev/fuse or fusermount3 is missing.
set -u
vesk_dir=$1 buses=$2 settings=$3 work=$4
vesk=$vesk_dir/vesk

if [ ! -c /dev/fuse ]; then echo "skipped: /dev/fuse is missing, so nothing can be mounted"; exit 77; fi
if ! command -v fusermount3 >/dev/null; then echo "skipped: fusermount3 (package fuse3) is missing"; exit 77; fi

rm -rf "$work"
mkdir -p "$work/home" "$work/state"
export HOME=$work/home VESK32_REGISTRY=$settings VSIM32_STATE_DIR=$work/state VSIM32_BUS=$work/bus.json
unset XDG_CONFIG_HOME XDG_STATE_HOME VSIM32_BUS_DIR
py=/usr/bin/python3

mount_pid=""
mount_point=""
# is_mounted DIR: DIR is a vesk mount. The kernel's table writes a space, a tab, a
# newline and a backslash in a path as octal escapes.
is_mounted() {
  local escaped
  escaped=$(printf '%s' "$1" | sed -e 's/\\/\\134/g' -e 's/ /\\040/g' -e 's/\t/\\011/g')
  grep -qF " $escaped fuse.vesk " /proc/self/mounts
}
cleanup() {
  if [ -n "$mount_point" ] && is_mounted "$mount_point"; then fusermount3 -u -z "$mount_point"; fi
  if [ -n "$mount_pid" ]; then kill "$mount_pid" 2>/dev/null; wait "$mount_pid" 2>/dev/null; fi
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

# start_mount DIR ARGS...: vesk mount in the foreground, waited for.
start_mount() {
  mount_point=$(realpath "$1"); shift
  "$vesk" mount "$mount_point" --foreground "$@" >"$work/mount.out" 2>"$work/mount.err" &
  mount_pid=$!
  for _ in $(seq 100); do
    is_mounted "$mount_point" && return 0
    kill -0 "$mount_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the mount did not come up:"; cat "$work/mount.err"; exit 1
}
stop_mount() {
  "$vesk" umount "$mount_point" || fail "vesk umount $mount_point"
  wait "$mount_pid"; local status=$?
  mount_pid=""
  return $status
}
new_bus() { cp "$buses/$1" "$work/bus.json"; }
# Takes the simulator's faults out of the bus file (it keeps armed faults there).
clear_bus_faults() {
  $py -c 'import json,sys; b=json.load(open(sys.argv[1])); b.pop("faults",None); [d.pop("faults",None) for d in b["devices"]]; json.dump(b,open(sys.argv[1],"w"))' "$work/bus.json"
}

# A tree of three levels and 20 files, named as the device stores names (upper
# case), so that diff -r compares it name for name.
src=$work/src
mkdir -p "$src/DOCS/OLD"
for i in $(seq 1 20); do
  case $((i % 3)) in 0) dir=$src ;; 1) dir=$src/DOCS ;; 2) dir=$src/DOCS/OLD ;; esac
  head -c $((i * 3)) /dev/zero | tr '\0' "$(printf "\\$(printf %03o $((64 + i)))")" > "$dir/F$i.$((i % 7))"
done
echo "last line" > "$src/NOTE.0"; rm "$src/DOCS/OLD/F20.6"   # 20 files, one of them with text

tree_test() {  # FAMILY BUS
  local family=$1 mnt=$work/mnt-$1
  new_bus "$2"
  "$vesk" format --family "$family" >/dev/null || { fail "format $family"; return; }
  mkdir -p "$mnt"
  start_mount "$mnt" --family "$family"
  check "$family: cp -r of the tree" cp -r "$src/." "$mnt/"
  check "$family: diff -r against the source" diff -r "$src" "$mnt"
  check "$family: find sees 20 files and 2 directories" \
    test "$(find "$mnt" -type f | wc -l) $(find "$mnt" -mindepth 1 -type d | wc -l)" = "20 2"
  check "$family: ls -l gives the real sizes" \
    test "$(cd "$src" && find . -type f -exec stat -c '%n %s' {} + | sort)" = "$(cd "$mnt" && find . -type f -exec stat -c '%n %s' {} + | sort)"
  check "$family: df counts 256 pages of 28 bytes" test "$(stat -f -c '%S %b' "$mnt")" = "28 256"
  check "$family: df names the device" bash -c "df '$mnt' | grep -q '^vesk:$family'"
  check "$family: mv within a directory" mv "$mnt/F3.3" "$mnt/G3.3"
  check "$family: mv across directories" mv "$mnt/G3.3" "$mnt/DOCS/OLD/"
  check "$family: the moved file is whole" cmp "$src/F3.3" "$mnt/DOCS/OLD/G3.3"
  check "$family: rm" rm "$mnt/DOCS/F1.1"
  check "$family: rmdir of a non-empty directory is ENOTEMPTY" \
    bash -c "! rmdir '$mnt/DOCS' 2>'$work/err' && grep -q 'Directory not empty' '$work/err'"
  check "$family: chmod a-w shows in ls -l" bash -c "chmod a-w '$mnt/NOTE.0' && stat -c %A '$mnt/NOTE.0' | grep -q '^-r--r--r--'"
  check "$family: a write to a read-only file is EACCES" \
    bash -c "! echo more 2>'$work/err' >>'$mnt/NOTE.0' && grep -q 'Permission denied' '$work/err'"
  check "$family: chmod u+w makes it writable" bash -c "chmod u+w '$mnt/NOTE.0' && echo new text > '$mnt/NOTE.0'"
  check "$family: links and owners are refused" bash -c "! ln -s x '$mnt/L.1' 2>/dev/null && ! ln '$mnt/G3.3' '$mnt/H.1' 2>/dev/null && ! chown 1:1 '$mnt/NOTE.0' 2>/dev/null"
  rm -rf "$work/seen"; cp -r "$mnt" "$work/seen"
  check "$family: the vesk mount exits 0 at umount" stop_mount
  # vesk itself sees the tree as the folder showed it: every file, whole, and no other.
  (cd "$work/seen" && find . -type f | sed 's|^\.||') | while read -r f; do
    cmp -s <("$vesk" cat "$f" --family "$family") "$work/seen$f" || echo "$f" >> "$work/differs-$family"
  done
  check "$family: vesk cat gives every file as the folder showed it" test ! -e "$work/differs-$family"
  check "$family: vesk tree holds as many files as the folder" \
    test "$("$vesk" tree --family "$family" | grep -c 'bytes)$')" = "$(find "$work/seen" -type f | wc -l)"
  check "$family: vesk ls of the root" bash -c "'$vesk' ls / --family $family | grep -q '^NOTE.0 '"
  check "$family: vesk ls of the deepest directory" bash -c "'$vesk' ls /DOCS/OLD --family $family | grep -q '^G3.3 '"
  check "$family: vesk cat of a moved file" cmp <("$vesk" cat /DOCS/OLD/G3.3 --family "$family") "$src/F3.3"
  check "$family: vesk cat of the rewritten file" test "$("$vesk" cat /NOTE.0 --family "$family")" = "new text"
  check "$family: the removed file is gone" bash -c "! '$vesk' cat /DOCS/F1.1 --family $family 2>/dev/null"
}

tree_test 0C file_system.json   # rewritable (NVRAM, 256 pages)
tree_test 0F mount_eprom.json   # EPROM (256 pages): each closed file one program job

# More than fits on a 16-page device: cp reports it, every file that fitted is
# whole, and there is no partial one.
new_bus file_system.json
"$vesk" format --family 04 >/dev/null
mkdir -p "$work/full" "$work/many"
for i in 1 2 3 4 5 6; do head -c 100 /dev/urandom > "$work/many/R$i.1"; done
start_mount "$work/full" --family 04
check "full: cp reports the error" bash -c "! cp '$work/many/'* '$work/full/' 2>'$work/err' && grep -q 'No space left' '$work/err'"
stop_mount
listed=$("$vesk" ls / --family 04 | grep -c '^R')
check "full: some files fitted, not all" test "$listed" -ge 1 -a "$listed" -lt 6
for f in $("$vesk" ls / --family 04 | awk '/^R/ {print $1}'); do
  check "full: $f is whole" cmp <("$vesk" cat "/$f" --family 04) "$work/many/$f"
done

# Names that cannot exist: a clear error, and nothing created.
start_mount "$work/full" --family 04
check "names: too long" bash -c "! touch '$work/full/TOOLONG.1' 2>'$work/err' && grep -q 'File name too long' '$work/err'"
for name in 'A*B.1' 'NOEX' 'A.200' 'A.01'; do
  check "names: $name is EINVAL" bash -c "! touch '$work/full/$name' 2>'$work/err' && grep -q 'Invalid argument' '$work/err'"
done
check "names: mkdir of a dot name is EINVAL" bash -c "! mkdir '$work/full/.git' 2>'$work/err' && grep -q 'Invalid argument' '$work/err'"
check "names: looking for one finds nothing" bash -c "! stat '$work/full/.hidden' 2>'$work/err' && grep -q 'No such file' '$work/err'"
check "names: nothing was created" test "$(ls -A "$work/full" | grep -vc '^R')" = 0

# Mount points and mounts that are refused.
mkdir -p "$work/busy"; touch "$work/busy/x"
check "a mount point that is not empty" bash -c "! '$vesk' mount '$work/busy' --family 0C 2>'$work/err' && grep -q 'is not empty' '$work/err'"
mkdir -p "$work/second"
check "a second mount of the device" bash -c "! '$vesk' mount '$work/second' --family 04 2>'$work/err' && grep -q 'mounted already at $work/full' '$work/err'"
check "a mount point that is a file" bash -c "! '$vesk' mount '$work/busy/x' --family 0C 2>/dev/null"
check "umount of a folder that is no mount" bash -c "! '$vesk' umount '$work/busy' 2>'$work/err' && grep -q 'not a vesk mount' '$work/err'"

# A file open at umount: umount refuses; closed, it is written and umount works.
exec 3>"$work/full/OPEN.1"
echo "kept open" >&3
check "umount with a file open is refused" bash -c "! '$vesk' umount '$work/full' 2>'$work/err' && grep -q 'could not unmount' '$work/err'"
exec 3>&-
stop_mount
check "the file closed before umount is on the device" test "$("$vesk" cat /OPEN.1 --family 04)" = "kept open"

# SIGTERM while a file is open (and written to since its last flush): the mount
# writes it out first and says so. (A shell redirection would close a copy of the
# descriptor, which flushes; a program that keeps it open shows the case.)
start_mount "$work/full" --family 04
$py -c '
import os, signal, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
os.write(fd, b"written at SIGTERM")
os.kill(int(sys.argv[2]), signal.SIGTERM)
time.sleep(1)
try:
    os.close(fd)
except OSError:
    pass
' "$work/full/TERM.1" "$mount_pid"
wait "$mount_pid"; status=$?; mount_pid=""
check "SIGTERM: the mount ends well" test "$status" = 0
check "SIGTERM: the open file is written" test "$("$vesk" cat /TERM.1 --family 04 2>/dev/null)" = "written at SIGTERM"
check "SIGTERM: the log says so" grep -q 'wrote /TERM.1, which was still open' "$work/mount.err"

# Other programs keep using the bus while a device is mounted, and the mount shows
# what they change once the page cache's eight seconds are over.
"$vesk" format --family 0C >/dev/null
mkdir -p "$work/other"
start_mount "$work/other" --family 0C
echo "from the mount" > "$work/other/MINE.1"
check "others: vesk put while mounted" bash -c "'$vesk' put --text 'from another program' /OTHR.1 --family 0C >/dev/null"
check "others: vesk sees the mount's file" test "$("$vesk" cat /MINE.1 --family 0C)" = "from the mount"
sleep 9
check "others: the mount shows the other program's file" test "$(cat "$work/other/OTHR.1" 2>&1)" = "from another program"
stop_mount

# A power cut (the simulator's fault) during cp over an existing file, at several
# points: the second mount settles what the cut left, so that the file holds the
# old content when cp failed and the new one when it succeeded, nothing of the
# replacement is left beside it, and every file reads.
head -c 150 /dev/urandom > "$work/new.bin"
old_text="the old content of the file"
cut_seen_old=0; cut_seen_new=0; cut_settled=0
for cut in 4000 8000 12000 16000 20000 24000 28000 32000 36000 40000 60000; do
  new_bus file_system.json
  "$vesk" format --family 0C >/dev/null
  "$vesk" put --text "$old_text" /FILE.1 --family 0C >/dev/null
  "$vesk" put --text "a neighbour" /NEXT.2 --family 0C >/dev/null
  $py -c 'import json,sys; b=json.load(open(sys.argv[1])); b["faults"]=[{"kind":"power_loss","after_slots":int(sys.argv[2])}]; json.dump(b,open(sys.argv[1],"w"))' "$work/bus.json" "$cut"
  start_mount "$work/full" --family 0C
  if cp "$work/new.bin" "$work/full/FILE.1" 2>/dev/null; then copied=yes; else copied=no; fi
  stop_mount 2>/dev/null
  clear_bus_faults
  start_mount "$work/full" --family 0C
  if grep -q "a replacement of FILE.1 was cut short" "$work/mount.err"; then cut_settled=$((cut_settled + 1)); fi
  if cmp -s "$work/full/FILE.1" "$work/new.bin"; then
    cut_seen_new=$((cut_seen_new + 1))
    check "power cut after $cut slots: the new content only after cp succeeded" test "$copied" = yes
  elif [ "$(cat "$work/full/FILE.1" 2>/dev/null)" = "$old_text" ]; then
    cut_seen_old=$((cut_seen_old + 1))
    check "power cut after $cut slots: the old content only after cp failed" test "$copied" = no
  else fail "power cut after $cut slots: neither the old nor the new file"; ls -l "$work/full"
  fi
  check "power cut after $cut slots: the folder holds the two files only" \
    test "$(cd "$work/full" && ls -A | sort | tr '\n' ' ')" = "FILE.1 NEXT.2 "
  # Every file lists and reads back whole: the file system is consistent.
  for f in "$work/full"/*; do cat "$f" >/dev/null || fail "power cut after $cut slots: $f cannot be read"; done
  check "power cut after $cut slots: the neighbour is intact" test "$(cat "$work/full/NEXT.2")" = "a neighbour"
  stop_mount
  check "power cut after $cut slots: vesk ls shows no record or temporary file" \
    test "$("$vesk" ls / --family 0C | grep -c '~')" = 0
done
echo "power cuts: old $cut_seen_old, new $cut_seen_new, settled at the second mount $cut_settled"
check "power cuts: some left the old file" test "$cut_seen_old" -gt 0
check "power cuts: some left the new file" test "$cut_seen_new" -gt 0
check "power cuts: some were settled at the second mount" test "$cut_settled" -gt 0

if [ "$failures" -gt 0 ]; then echo "$failures checks failed"; exit 1; fi
echo "all checks passed"
