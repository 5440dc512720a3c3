#!/usr/bin/env bash
# The comparison with the field (README, docs/performance.md): arilab
# compare --bwt on the King James text kjv768.txt (rebuilt from
# tests/data/kjv768bwt), beside the peer compressors; prints the markdown
# table and writes docs/compare-kjv768.svg.
# With --full, then the whole text of 'bible -l80 gen1:1-rev22:21' (about
# 4.3 MB, some minutes), as a table. Speeds are this machine's: run it on
# a quiet one.
#
#   bench/compare_field.sh [--full]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
arilab=${BUILD_DIR:-build}/bin/arilab
[ -x "$arilab" ] || { echo "compare_field.sh: build arilab first (scripts/setup.sh)" >&2; exit 2; }
arilab=$(cd "$(dirname "$arilab")" && pwd)/arilab

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$arilab" unbwt "$root/tests/data/kjv768bwt" --index 5932 -o kjv768.txt
"$arilab" -q compare --bwt --format markdown kjv768.txt --plot "$root/docs/compare-kjv768.svg" -f

if [ "${1:-}" = "--full" ]; then
  (set +o pipefail; bible -l80 gen1:1-rev22:21) > kjv.txt
  echo
  echo "arilab compare --bwt kjv.txt ($(stat -c %s kjv.txt) bytes):"
  "$arilab" -q compare --bwt kjv.txt
fi
