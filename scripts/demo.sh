#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what is missing, builds,
# block-sorts the input with `arilab bwt`, runs the four programs on it as
# "book1bwt" in a scratch directory (scripts/roundtrip.sh), and prints
# `arilab compare --bwt` for the text: the four variants, block sort
# included, beside bzip2, bzip3, xz, zstd, brotli and gzip on the same text.
#
#   scripts/demo.sh                          the first 768,771 bytes of `bible -l80 gen1:1-rev22:21`,
#                                            checked against tests/data/kjv768bwt
#   scripts/demo.sh FILE                     FILE, block-sorted first
#   scripts/demo.sh FILE --already-sorted    FILE as it is (compare without peers)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

file="" sorted=0
for arg in "$@"; do
  case "$arg" in
    --already-sorted) sorted=1 ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "demo.sh: unknown option $arg" >&2; exit 2 ;;
    *) [ -z "$file" ] || { echo "demo.sh: one FILE at most" >&2; exit 2; }; file=$arg ;;
  esac
done
[ -z "$file" ] || [ -f "$file" ] || { echo "demo.sh: $file: no such file" >&2; exit 2; }
[ -n "$file" ] || [ "$sorted" -eq 0 ] || { echo "demo.sh: --already-sorted needs a FILE" >&2; exit 2; }

bash scripts/setup.sh demo >/dev/null
arilab=${BUILD_DIR:-build}/bin/arilab
arilab=$(cd "$(dirname "$arilab")" && pwd)/arilab

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ -z "$file" ]; then
  name=kjv768
  # head closes the pipe early, so bible's own status is not checked.
  (set +o pipefail; bible -l80 gen1:1-rev22:21 | head -c 768771) > "$scratch/$name"
  echo "input: the first $(stat -c %s "$scratch/$name") bytes of 'bible -l80 gen1:1-rev22:21'"
else
  name=$(basename "$file")
  cp "$file" "$scratch/$name"
  echo "input: $file ($(stat -c %s "$scratch/$name") bytes)"
fi

cd "$scratch"
if [ "$sorted" -eq 1 ]; then
  input=$name
  echo "taken as already block-sorted"
else
  input=${name}bwt
  index=$("$arilab" bwt "$name" -o "$input")
  echo "block-sorted by 'arilab bwt' into $input: primary index $index"
  if [ -z "$file" ]; then
    if cmp -s "$input" "$root/tests/data/kjv768bwt"; then
      echo "identical to tests/data/kjv768bwt"
    else
      echo "demo.sh: $input differs from tests/data/kjv768bwt" >&2
      exit 1
    fi
  fi
fi

echo
echo "the four programs on it as book1bwt, in a scratch directory:"
status=0
bash "$root/scripts/roundtrip.sh" "$input" || status=1

echo
if [ "$sorted" -eq 1 ]; then
  echo "arilab compare --peers none $input:"
  "$arilab" -q compare --peers none "$input" || status=1
else
  echo "arilab compare --bwt $name:"
  "$arilab" -q compare --bwt "$name" || status=1
fi
exit $status
