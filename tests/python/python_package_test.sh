#!/bin/bash
# python_package_test.sh PYTHON_SOURCE WORK VERSION LIBRARY SIMULATOR
#
# Builds the Python package's sdist and wheel from a copy of its source, installs
# the wheel into a fresh virtual environment without the package index, and runs
# mypy --strict, the tests (copied out of the source, so that the package under
# test is the installed one) and the README's doctest there.
set -euo pipefail
source_dir=$1 work=$2 version=$3 library=$4 simulator=$5
python=/usr/bin/python3

rm -rf "$work"
mkdir -p "$work/home" "$work/state"
cp -r "$source_dir" "$work/source"
rm -rf "$work/source/build" "$work/source/"*.egg-info

echo "== building the sdist and the wheel"
"$python" -m build --no-isolation --sdist --wheel --outdir "$work/dist" "$work/source" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
wheel="$work/dist/vesk32-$version-py3-none-any.whl"
sdist="$work/dist/vesk32-$version.tar.gz"
for made in "$wheel" "$sdist"; do
  [ -f "$made" ] || { echo "no $made (the package's version must be the project's, $version)"; ls "$work/dist"; exit 1; }
done
"$python" - "$wheel" "$sdist" <<'PY'
import sys, tarfile, zipfile
wheel = set(zipfile.ZipFile(sys.argv[1]).namelist())
for name in ("vesk32/__init__.py", "vesk32/_header.py", "vesk32/py.typed"):
    assert name in wheel, f"the wheel lacks {name}"
sdist = {name.split("/", 1)[1] for name in tarfile.open(sys.argv[2]).getnames() if "/" in name}
for name in ("README.md", "pyproject.toml", "tests/conftest.py", "tools/generate_header_module.py"):
    assert name in sdist, f"the sdist lacks {name}"
PY

echo "== installing the wheel into a fresh virtual environment (no package index)"
# Debian's pytest is reached through the system site packages; the package comes
# from the wheel alone.
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation "$wheel"
installed=$(cd "$work" && "$work/venv/bin/python" -c 'import vesk32; print(vesk32.__file__, vesk32.__version__)')
case "$installed" in
  "$work/venv/"*" $version") ;;
  *) echo "the virtual environment imports vesk32 from elsewhere: $installed"; exit 1 ;;
esac

echo "== mypy --strict"
(cd "$work/source" && "$python" -m mypy --strict --no-incremental vesk32 tools)

echo "== the tests and the README's doctest against the installed package"
cp -r "$work/source/tests" "$work/source/tools" "$work"
cp "$work/source/README.md" "$work/README.md"
# The header check reads the project's header.
export VESK32_HEADER="$source_dir/../src/dispatch/vesk32.h"
# The library is found as an installed one is, by the dynamic loader (its folder on
# the loader's path), not through VESK32_LIBRARY.
export LD_LIBRARY_PATH=$(dirname "$library") VSIM32_DRIVER=$simulator HOME=$work/home
unset VESK32_LIBRARY VESK32_REGISTRY XDG_CONFIG_HOME XDG_STATE_HOME VSIM32_BUS VSIM32_BUS_DIR VSIM32_STATE_DIR
(cd "$work" && "$work/venv/bin/python" -m pytest -q -p no:cacheprovider tests)

cp "$work/tests/buses/readme.json" "$work/readme-bus.json"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Vantor Drivers]\n"TYPE0"="%s"\n' \
  "$simulator" >"$work/settings.reg"
(cd "$work" && VESK32_REGISTRY=$work/settings.reg VSIM32_BUS=$work/readme-bus.json VSIM32_STATE_DIR=$work/state \
  "$work/venv/bin/python" -m doctest -v README.md | tail -n 3)
