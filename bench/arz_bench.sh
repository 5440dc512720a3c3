#!/usr/bin/env bash
# arz against lbzip2, bzip3, xz and zstd on a real corpus: the first 128 MiB
# of Debian's linux-source-6.1 tarball, unpacked and concatenated in archive
# order (tar -xO), cached in $ARZ_BENCH_CACHE (default ~/.cache/ari-arz-bench).
# Installs linux-source and the peers if missing (scripts/setup.sh bench).
#
# Prints, per compressor and thread count: coded size, compress and
# decompress wall time (median of RUNS paired runs: compress, then decompress
# of that output), peak resident memory of each direction (/usr/bin/time %M),
# and for arz its stated bound (memory_bound: (6 T + (tokens - T)) x block
# size + 16 MiB, tokens = 2 T, or 1 on one thread). Then the block-size curve: size, and single-thread speed per size.
#
# Usage: bash bench/arz_bench.sh [all|table|arz|peers|curve]   (default all;
# table = arz and peers, without the curve)
# Environment: RUNS (3), ARZ (build/bin/arz), CURVE_SIZES, THREADS_LIST.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
runs=${RUNS:-3}
arz=${ARZ:-build/bin/arz}
cache=${ARZ_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ari-arz-bench}
corpus_bytes=134217728
all=$(nproc)
threads_list=${THREADS_LIST:-"1 2 4 8 $all"}
curve_sizes=${CURVE_SIZES:-"256K 512K 1M 2M 4M 8M 16M 32M 64M"}

SETUP_ONLY=1 bash scripts/setup.sh bench  # linux-source and the peers among them
[ -x "$arz" ] || { echo "arz_bench: $arz not built (cmake --build build)" >&2; exit 1; }

mkdir -p "$cache"
corpus=$cache/linux-6.1-first-128MiB
if [ "$(stat -c %s "$corpus" 2>/dev/null || echo 0)" != "$corpus_bytes" ]; then
  tarball=$(ls /usr/src/linux-source-*.tar.xz | sort -V | tail -1)
  echo "unpacking the first $corpus_bytes bytes of $tarball into $corpus" >&2
  # head ends the pipe early; tar's broken pipe is expected.
  (tar -xOJf "$tarball" 2>/dev/null || true) | head -c "$corpus_bytes" > "$corpus.tmp"
  [ "$(stat -c %s "$corpus.tmp")" = "$corpus_bytes" ] || { echo "arz_bench: corpus too short" >&2; exit 1; }
  mv "$corpus.tmp" "$corpus"
fi
work=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# measure NAME "COMPRESS (stdin corpus, stdout coded)" "DECOMPRESS (stdin coded, stdout raw)" [BOUND]
measure() {
  local name=$1 comp=$2 decomp=$3 bound=${4:--}
  local ct=() dt=() cm=0 dm=0 size=0
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$work/t" sh -c "$comp" < "$corpus" > "$work/coded"
    read -r t m < "$work/t"; ct+=("$t"); [ "$m" -gt "$cm" ] && cm=$m
    size=$(stat -c %s "$work/coded")
    /usr/bin/time -f "%e %M" -o "$work/t" sh -c "$decomp" < "$work/coded" > /dev/null
    read -r t m < "$work/t"; dt+=("$t"); [ "$m" -gt "$dm" ] && dm=$m
  done
  sh -c "$decomp" < "$work/coded" | cmp -s - "$corpus" || { echo "arz_bench: $name: round trip FAILED" >&2; exit 1; }
  local c d
  c=$(printf '%s\n' "${ct[@]}" | median)
  d=$(printf '%s\n' "${dt[@]}" | median)
  awk -v n="$name" -v s="$size" -v r="$corpus_bytes" -v c="$c" -v d="$d" -v cm="$cm" -v dm="$dm" -v b="$bound" 'BEGIN {
    printf "| %-18s | %11d | %6.2f%% | %7.2f | %7.1f | %7.2f | %7.1f | %8.1f | %8.1f | %8s |\n",
      n, s, 100 * s / r, c, r / c / 1e6, d, r / d / 1e6, cm / 1024, dm / 1024, b }'
}

bound_mib() {  # threads block_bytes
  local t=$1 b=$2 tokens
  tokens=$(( t <= 1 ? 1 : 2 * t ))
  awk -v t="$t" -v k="$tokens" -v b="$b" 'BEGIN { printf "%.1f", (6 * t + (k - t)) * b / 1048576 + 16 }'
}

header() {
  echo "| $1 | coded bytes | ratio | compress s | MB/s | decompress s | MB/s | compress peak MiB | decompress peak MiB | arz bound MiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
}

echo "corpus: $corpus ($corpus_bytes bytes); $(nproc) hardware threads; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median of $runs paired runs; MB = 10^6 bytes of corpus per second; peak = maximum resident set"
echo

case $what in all|table|arz|peers) header "compressor" ;; esac
if [ "$what" = all ] || [ "$what" = table ] || [ "$what" = arz ]; then
  block=$((4 << 20))
  for t in $threads_list; do
    measure "arz -T $t" "$arz -T $t -c" "$arz -T $t -dc" "$(bound_mib "$t" "$block")"
  done
fi
if [ "$what" = all ] || [ "$what" = table ] || [ "$what" = peers ]; then
  measure "lbzip2 -9 (-n $all)" "lbzip2 -9 -n $all -c" "lbzip2 -d -n $all -c"
  measure "bzip3 -j $all" "bzip3 -e -j $all -c" "bzip3 -d -j $all -c"
  measure "zstd -19 -T0" "zstd -q -19 -T0 -c" "zstd -q -d -c"
  measure "xz -9 -T0" "xz -9 -T0 -c" "xz -d -T0 -c"
  echo
fi

if [ "$what" = curve ] || [ "$what" = all ]; then
  echo "block-size curve: arz -T 1 -B SIZE (one thread, so blocks do not compete for cores)"
  header "block size"
  for b in $curve_sizes; do
    bytes=$(numfmt --from=iec "$b")
    measure "-B $b" "$arz -T 1 -B $b -c" "$arz -T 1 -dc" "$(bound_mib 1 "$bytes")"
  done
fi
