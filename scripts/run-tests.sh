#!/bin/bash
# Every test of the project: installs what is missing, then configures, builds and
# runs the test suite for the native build, the AddressSanitizer and
# UndefinedBehaviorSanitizer build, and the 32-bit Windows build under Wine; then
# the fuzz smoke: each fuzz target for 20 s (scripts/run-fuzzers.sh).
#
#   scripts/run-tests.sh [preset...]      (default: native asan windows fuzz)
#
# Stops at the first failure with a non-zero exit; prints a summary at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(native asan windows fuzz)
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/install-deps.sh"

summary=()
stop_wine() {
  # The persistent wineserver of the Windows build's prefix (see scripts/wine-test-run.sh).
  if [ -d "$root/build/windows/wineprefix" ]; then
    WINEPREFIX="$root/build/windows/wineprefix" wineserver -k 2>/dev/null || true
  fi
}
trap stop_wine EXIT

for preset in "${presets[@]}"; do
  started=$(date +%s)
  if [ "$preset" = fuzz ]; then
    echo "==== fuzz: build and run each target"
    VESK_BUILD_JOBS=$jobs "$root/scripts/run-fuzzers.sh" "${VESK_FUZZ_SECONDS:-20}"
    summary+=("fuzz: no finding in $(( $(date +%s) - started )) s")
    continue
  fi
  echo "==== $preset: configure"
  cmake --preset "$preset" >/dev/null
  echo "==== $preset: build"
  cmake --build --preset "$preset" --parallel "$jobs"
  echo "==== $preset: test"
  ctest --preset "$preset" --parallel "$jobs"
  summary+=("$preset: all tests passed in $(( $(date +%s) - started )) s")
done

echo "==== summary"
printf '%s\n' "${summary[@]}"
