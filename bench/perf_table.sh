#!/usr/bin/env bash
# The four programs' performance table on the bundled kjv768bwt (or FILE),
# copied to "book1bwt" in a scratch directory:
# - instructions per input byte over the whole program, both passes
#   (valgrind --tool=callgrind, total Ir / input bytes);
# - the whole round trip's wall time over that of `bzip2 -9 -k -f` on the
#   text that was block-sorted (TEXT; by default the first 768,771 bytes
#   of `bible -l80 gen1:1-rev22:21`, from which kjv768bwt comes): the two
#   commands run alternately, one pair after the other, and the median of
#   PAIRS ratios is printed (a ratio is measured within one pair, so load
#   that changes slowly cancels out);
# - peak resident memory in KiB (/usr/bin/time -f %M).
# With LARGE=1 it also prints `arilab compress` / `decompress` MB/s for the
# adaptive settings on a 128 MiB input (FILE repeated), best of 3 runs.
#
# Usage: bench/perf_table.sh [FILE [TEXT]]
# Environment: BIN_DIR (default build/bin), PAIRS (default 15),
# NO_CALLGRIND=1 to skip the instruction counts, LARGE=1 as above.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN_DIR:-$root/build/bin}
pairs=${PAIRS:-15}
input=$(realpath "${1:-$root/tests/data/kjv768bwt}")
size=$(stat -c %s "$input")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$input" "$scratch/book1bwt"
if [ -n "${2:-}" ]; then
    cp "$2" "$scratch/text"
else
    # head closes the pipe early, so bible's own status is not checked.
    (set +o pipefail; bible -l80 gen1:1-rev22:21 | head -c 768771) > "$scratch/text"
fi
cd "$scratch"

now() { date +%s%N; }
instructions() {  # command... -> instructions per input byte
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
        awk -v n="$size" '/Collected :/ { printf "%.1f", $4 / n }'
}
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "input: $input ($size bytes); bzip2 -9 on: $(stat -c %s text) bytes of text; $pairs pairs"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) threads, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-13s %12s %16s %10s\n' program ins/byte 'time/bzip2 -9' peak_KiB
for name in adaptive blend order1 order0; do
    program="$bin/ari_$name"
    "$program" && cmp -s book1bwt book1bwt.unp || { echo "ari_$name failed" >&2; exit 1; }
    if [ -z "${NO_CALLGRIND:-}" ]; then ins=$(instructions "$program"); else ins=-; fi
    peak=$(peak_kib "$program")
    ratios=()
    for ((i = 0; i < pairs; ++i)); do
        t0=$(now); "$program"; t1=$(now); bzip2 -9 -k -f text; t2=$(now)
        ratios+=("$(awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) 'BEGIN { printf "%.3f", a / b }')")
    done
    ratio=$(printf '%s\n' "${ratios[@]}" | median)
    printf '%-13s %12s %16s %10s\n' "ari_$name" "$ins" "$ratio" "$peak"
done

if [ -n "${LARGE:-}" ]; then
    reps=$(((128 * 1024 * 1024 + size - 1) / size))
    for ((i = 0; i < reps; ++i)); do cat book1bwt; done > large
    truncate -s $((128 * 1024 * 1024)) large
    best() {  # command... -> the least wall time of 3 runs, in ns
        local least=
        for _ in 1 2 3; do
            local t0 t1; t0=$(now); "$@"; t1=$(now)
            if [ -z "$least" ] || [ $((t1 - t0)) -lt "$least" ]; then least=$((t1 - t0)); fi
        done
        echo "$least"
    }
    c=$(best "$bin/arilab" -q compress --variant adaptive -f large -o large.ari)
    d=$(best "$bin/arilab" -q decompress --variant adaptive -f large.ari -o large.unp)
    cmp -s large large.unp || { echo "arilab round trip failed" >&2; exit 1; }
    awk -v n=$((128 * 1024 * 1024)) -v c="$c" -v d="$d" \
        'BEGIN { printf "arilab adaptive on 128 MiB (MB = 10^6 bytes, files included): compress %.2f MB/s, decompress %.2f MB/s\n", n / c * 1000, n / d * 1000 }'
fi
