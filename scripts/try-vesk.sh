#!/bin/bash
# Installs what is missing, builds the native preset and lists the devices of the
# default simulated bus with the vesk tool. Extra arguments replace "devices".
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
cmake --preset native >/dev/null
cmake --build --preset native --parallel "$(nproc 2>/dev/null || echo 2)" --target vesk
[ $# -eq 0 ] && set -- devices
exec "$root/build/native/bin/vesk" "$@"
