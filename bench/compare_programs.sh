#!/usr/bin/env bash
# Whole-program comparison of the plain model against the fast one, on FILE
# (default: tests/data/kjv768bwt) copied to "book1bwt" in a scratch
# directory. For each program, the fast binary is build/bin/ari_NAME and
# the plain one is build/bin/ari_forced_path plain NAME (the same driver
# with the plain model forced). Prints per program:
# - instructions per input byte, both passes (valgrind --tool=callgrind);
# - peak resident memory in KiB (/usr/bin/time -f %M);
# - the median of PAIRS wall-time ratios plain / fast, the two binaries
#   run alternately, one pair after the other.
# Environment: BIN_DIR (default build/bin), PAIRS (default 11),
# PLAIN_BIN_DIR (where ari_forced_path lives; default BIN_DIR),
# NO_CALLGRIND=1 to skip the instruction counts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN_DIR:-$root/build/bin}
plain_bin=${PLAIN_BIN_DIR:-$bin}
pairs=${PAIRS:-11}
input=${1:-$root/tests/data/kjv768bwt}
size=$(stat -c %s "$input")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$input" "$scratch/book1bwt"
cd "$scratch"

now() { date +%s%N; }
instructions() {  # command... -> instructions per input byte
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
        awk -v n="$size" '/Collected :/ { printf "%.1f", $4 / n }'
}
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

printf '%-13s %12s %12s %10s %10s %12s\n' program plain_ins/B fast_ins/B plain_KiB fast_KiB time_ratio
for name in adaptive blend order1 order0; do
    fast=("$bin/ari_$name")
    plain=("$plain_bin/ari_forced_path" plain "$name")
    "${fast[@]}" && cmp -s book1bwt book1bwt.unp || { echo "ari_$name failed" >&2; exit 1; }
    cp book1bwt.ari fast.ari
    "${plain[@]}" && cmp -s book1bwt.ari fast.ari || { echo "plain ari_$name differs" >&2; exit 1; }
    if [ -z "${NO_CALLGRIND:-}" ]; then
        pi=$(instructions "${plain[@]}"); fi_=$(instructions "${fast[@]}")
    else
        pi=-; fi_=-
    fi
    pm=$(peak_kib "${plain[@]}"); fm=$(peak_kib "${fast[@]}")
    ratios=()
    for ((i = 0; i < pairs; ++i)); do
        t0=$(now); "${plain[@]}"; t1=$(now); "${fast[@]}"; t2=$(now)
        ratios+=("$(awk -v p=$((t1 - t0)) -v f=$((t2 - t1)) 'BEGIN { printf "%.3f", p / f }')")
    done
    median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    printf '%-13s %12s %12s %10s %10s %11sx\n' "ari_$name" "$pi" "$fi_" "$pm" "$fm" "$median"
done
