#!/usr/bin/env bash
# The documented install: a virtual environment that sees Debian's packages,
# then pip without build isolation or dependencies. Installs a copy of
# python/ (so the source tree stays clean) with the extension of the build
# tree BUILD_DIR, then uses the installed package from outside both.
#
#   install_test.sh PYTHON SOURCE_DIR BUILD_DIR
set -euo pipefail
python=$1 source_dir=$2 build_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_dir/python" "$work/src"
rm -rf "$work/src/build" "$work/src"/*.egg-info
"$python" -m venv --system-site-packages "$work/venv"
ARI_BUILD_DIR="$build_dir" "$work/venv/bin/python" -m pip install -q --no-build-isolation --no-deps "$work/src"
cd "$work"
"$work/venv/bin/python" - <<'PY'
import pathlib
import sys

import ari

assert pathlib.Path(ari.__file__).is_relative_to(sys.prefix), ari.__file__
assert (pathlib.Path(ari.__file__).parent / "py.typed").exists()
data = b"installed " * 1000
assert ari.decompress(ari.compress(data, "mtf"), "mtf") == data
assert ari.arz.decompress(ari.arz.compress(data)) == data
PY
