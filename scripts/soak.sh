#!/usr/bin/env bash
# Soak of the four programs (not a test, not in CI): a generated input of MIB
# MiB (default 256) with long runs and random stretches, round-tripped by
# each program side by side, with wall time and peak resident memory, and a
# 1 MiB input for comparison (peak memory must not grow with the input).
# Then an input of exactly 2^32 bytes (a sparse file), which each program
# must refuse at once with status 1 and no ari file. Needs ~5 x MIB MiB of
# disk under ${SOAK_DIR:-/tmp}. Exits non-zero if any check failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-256}
bin=${BIN_DIR:-$root/build/bin}
programs=(ari_adaptive ari_blend ari_order1 ari_order0)

[ -n "${BIN_DIR:-}" ] || (cd "$root" && bash scripts/setup.sh bench >/dev/null) || exit 2
bin=$(cd "$bin" && pwd) || exit 2
command -v /usr/bin/time >/dev/null || { echo "soak.sh: needs /usr/bin/time (package time)" >&2; exit 2; }

scratch=$(mktemp -d "${SOAK_DIR:-/tmp}/ari_soak.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
c++ -O2 -std=c++20 -o "$scratch/soak_input" "$root/scripts/soak_input.cpp" || exit 2
"$scratch/soak_input" $((mib << 20)) >"$scratch/big" || exit 2
"$scratch/soak_input" $((1 << 20)) >"$scratch/small" || exit 2

# Runs program $1 on input $2 in its own folder $3 and leaves /usr/bin/time's report there.
run_one() {
  mkdir -p "$3"
  ln -sf "$2" "$3/book1bwt"
  (cd "$3" && /usr/bin/time -v -o time.txt "$bin/$1"; echo $? >status)
}
field() { sed -n "s/^\s*$1: //p" "$2"; }

failed=0
printf '%-13s %11s %10s %6s %9s %9s %8s  %s\n' \
  program input_bytes ari_bytes status seconds peak_kib 1mib_kib restored
for p in "${programs[@]}"; do run_one "$p" "$scratch/small" "$scratch/$p-small"; done
for p in "${programs[@]}"; do run_one "$p" "$scratch/big" "$scratch/$p" & done
wait
for p in "${programs[@]}"; do
  d=$scratch/$p
  status=$(cat "$d/status")
  if cmp -s "$scratch/big" "$d/book1bwt.unp"; then same=identical; else same=DIFFERS; failed=1; fi
  [ "$status" = 0 ] || failed=1
  printf '%-13s %11s %10s %6s %9s %9s %8s  %s\n' "$p" "$(stat -c %s "$scratch/big")" \
    "$(stat -c %s "$d/book1bwt.ari" 2>/dev/null || echo -)" "$status" \
    "$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' "$d/time.txt")" \
    "$(field 'Maximum resident set size (kbytes)' "$d/time.txt")" \
    "$(field 'Maximum resident set size (kbytes)' "$scratch/$p-small/time.txt")" "$same"
  rm -f "$d/book1bwt.ari" "$d/book1bwt.unp"
done

truncate -s 4G "$scratch/huge"
echo
printf '%-13s %11s %6s %9s  %s\n' program input_bytes status seconds ari_file
for p in "${programs[@]}"; do
  d=$scratch/$p-huge
  run_one "$p" "$scratch/huge" "$d"
  status=$(cat "$d/status")
  if [ -e "$d/book1bwt.ari" ]; then ari=CREATED; failed=1; else ari=none; fi
  [ "$status" = 1 ] || failed=1
  printf '%-13s %11s %6s %9s  %s\n' "$p" "$(stat -c %s "$scratch/huge")" "$status" \
    "$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' "$d/time.txt")" "$ari"
done
exit $failed
