#!/bin/bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from its
# seed corpus in fuzz/corpus/<target>. Fails on any crash, leak, timeout or
# out-of-memory of any target; what it found is in build/fuzz/findings/<target>.
#
#   scripts/run-fuzzers.sh [seconds per target] [target...]
#     (default: 20 s; targets settings_parser bus_file memory_routines file_calls)
#
# New inputs that reach new code go to build/fuzz/corpus/<target> (kept between
# runs), never into the seed corpus of the repository.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(settings_parser bus_file memory_routines file_calls)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "${VESK_BUILD_JOBS:-4}"

status=0
for target in "${targets[@]}"; do
  corpus="$root/build/fuzz/corpus/$target"
  findings="$root/build/fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "==== fuzz $target: $seconds s"
  # -timeout: an input that runs 10 s counts as a hang; -rss_limit_mb: as a leak of memory.
  if ! "$root/build/fuzz/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$target" \
      >"$findings/log.txt" 2>&1; then
    echo "fuzz $target FAILED: see $findings/log.txt"
    tail -n 40 "$findings/log.txt"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec" "$findings/log.txt" | sed "s/^/  /"
  fi
done
exit $status
