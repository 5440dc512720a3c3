#!/usr/bin/env bash
# Regenerates the pictures in docs/ with the build's arilab (./build, or
# $BUILD_DIR): the trace of the corpus file and the convergence of a search
# on it, each as SVG and as a PNG rendering made by rsvg-convert
# (librsvg2-bin; `scripts/setup.sh docs` installs it and builds arilab).
set -euo pipefail
cd "$(dirname "$0")/.."
arilab=${BUILD_DIR:-build}/bin/arilab

"$arilab" -q trace tests/data/kjv768bwt -o docs/trace-kjv768bwt.svg -f
"$arilab" -q tune tests/data/kjv768bwt --evals 3000 --seed 1 --plot docs/tune-kjv768bwt.svg -f >/dev/null
for picture in trace-kjv768bwt tune-kjv768bwt; do
  rsvg-convert "docs/$picture.svg" -o "docs/$picture.png"
done
