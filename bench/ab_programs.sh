#!/usr/bin/env bash
# Two builds of a program side by side: runs OLD and NEW alternately on
# FILE (default the bundled kjv768bwt, copied to "book1bwt" in a scratch
# directory), the order swapped every pair, and prints the median of the
# PAIRS ratios NEW / OLD with the quartiles. A ratio is taken within one
# pair, so load that changes slowly cancels out; below 1 NEW is faster.
#
# Usage: bench/ab_programs.sh OLD NEW [FILE]
# Environment: PAIRS (default 201).
#
# Example, the adaptive program of a change against main's:
#   bench/ab_programs.sh ../main/build/bin/ari_adaptive build/bin/ari_adaptive
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 OLD NEW [FILE]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
input=$(realpath "${3:-$root/tests/data/kjv768bwt}")
pairs=${PAIRS:-201}
for program in "$old" "$new"; do
    [ -x "$program" ] || { echo "$0: $program: not an executable" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$input" "$scratch/book1bwt"
cd "$scratch"
# Both must restore the input, and write the same ari file.
"$old" && cmp -s book1bwt book1bwt.unp && mv book1bwt.ari old.ari || { echo "$0: OLD failed" >&2; exit 1; }
"$new" && cmp -s book1bwt book1bwt.unp && cmp -s book1bwt.ari old.ari ||
    { echo "$0: NEW failed or wrote another ari file" >&2; exit 1; }

now() { date +%s%N; }
ratios=()
for ((i = 0; i < pairs; ++i)); do
    if ((i % 2)); then
        t0=$(now); "$new"; t1=$(now); "$old"; t2=$(now)
        n=$((t1 - t0)); o=$((t2 - t1))
    else
        t0=$(now); "$old"; t1=$(now); "$new"; t2=$(now)
        o=$((t1 - t0)); n=$((t2 - t1))
    fi
    ratios+=("$(awk -v n=$n -v o=$o 'BEGIN { printf "%.4f", n / o }')")
done
printf '%s\n' "${ratios[@]}" | sort -g | awk -v pairs="$pairs" '
    { r[NR] = $1 }
    END { printf "new / old: median %.4f (quartiles %.4f to %.4f) over %d pairs\n",
          r[int((NR + 1) / 2)], r[int(NR / 4) + 1], r[int(3 * NR / 4)], pairs }'
