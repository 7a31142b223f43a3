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
    # The servers started here must not inherit the lock's descriptor: a server
    # holding it would keep every other test waiting until the server ends.
    wineboot -i >/dev/null 2>&1 9>&-
    wineserver -w 9>&-
    touch "$prefix/.vesk-ready"
  fi
  # Exits at once with a non-zero status when the prefix's server is already
  # running. A server started here gets the prefix's services started with it,
  # their output going nowhere: services started by a test program would inherit
  # its output pipe and hold ctest waiting until the server ends.
  if wineserver -p60 >/dev/null 2>&1 9>&-; then
    wineboot >/dev/null 2>&1 9>&- </dev/null
  fi
) 9>"$prefix.lock"

exec wine "$@"
