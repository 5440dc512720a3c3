#!/usr/bin/env bash
# Runs the four programs on FILE as "book1bwt" in a scratch directory and
# prints, per program, its exit status, the ari file's size and whether the
# restored file equals the input. Exits non-zero if any round trip failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN_DIR:-$root/build/bin}
input=${1:?usage: roundtrip.sh FILE}
[ -f "$input" ] || { echo "roundtrip.sh: $input: no such file" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$input" "$scratch/book1bwt"

failed=0
printf '%-13s %6s %12s %12s  %s\n' program status input_bytes ari_bytes restored
for p in ari_adaptive ari_blend ari_order1 ari_order0; do
  rm -f "$scratch/book1bwt.ari" "$scratch/book1bwt.unp"
  (cd "$scratch" && "$bin/$p")
  status=$?
  size=$(stat -c %s "$scratch/book1bwt.ari" 2>/dev/null || echo -)
  if cmp -s "$scratch/book1bwt" "$scratch/book1bwt.unp"; then same=identical; else same=DIFFERS; failed=1; fi
  [ "$status" -eq 0 ] || failed=1
  printf '%-13s %6s %12s %12s  %s\n' "$p" "$status" "$(stat -c %s "$scratch/book1bwt")" "$size" "$same"
done
exit $failed
