#!/bin/sh
# Runs one Windows program of the build under Wine, in the build's own Wine prefix.
#
#   wine-test-run.sh <prefix> <program.exe> [arguments...]
#
# The prefix is created on first use (a 32-bit prefix, without the mono and gecko
# install prompts). A persistent wineserver keeps running for it between programs,
# so that each test process starts in well under a second; it ends by itself after
# a minute without clients, and scripts/run-tests.sh stops it at the end of a run.
set -eu
prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

mkdir -p "$(dirname "$prefix")"
# ctest starts several programs at once: one of them sets the prefix up, the others wait.
(
  flock 9
  if [ ! -f "$prefix/.vesk-ready" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.vesk-ready"
  fi
  # Exits at once (status 2) when the prefix's server is already running.
  wineserver -p60 >/dev/null 2>&1 || true
) 9>"$prefix.lock"

exec wine "$@"
