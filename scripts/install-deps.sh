#!/bin/bash
# Installs what a fresh Debian 12 machine lacks to build and test VESK32: compilers,
# CMake and Ninja, the test and benchmark frameworks, the two header-only libraries,
# the 32-bit mingw-w64 cross compilers and Wine with its 32-bit half, and clang
# with its fuzzer runtime for the fuzz targets; libfuse 3 for vesk mount; the Debian
# packaging tools and lintian for the packages; Debian's Python tools for the Python
# package (the Python package index is not used: wheels are built and installed
# offline).
# Idempotent: installs nothing when everything is there. Needs root (or sudo).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev help2man
  libfuse3-dev fuse3
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  clang libclang-rt-14-dev
  dpkg-dev file lintian
  python3 python3-venv python3-pytest mypy python3-build python3-setuptools python3-wheel
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
