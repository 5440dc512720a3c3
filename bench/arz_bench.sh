#!/usr/bin/env bash
# arz's levels beside the block-sorting and general compressors on a real
# corpus: the first 128 MiB of Debian's linux-source tarball, unpacked and
# concatenated in archive order (tar -xO), cached in $ARZ_BENCH_CACHE
# (default ~/.cache/ari-arz-bench). Installs linux-source and the peers if
# missing (scripts/setup.sh bench).
#
# For each thread count: every arz level and every peer at that thread
# count, coded size, compress and decompress wall time (median of RUNS
# paired runs: compress, then decompress of that output) and peak resident
# memory of each direction (/usr/bin/time %M); then each level's size and
# times as ratios to each peer's from the same run (below 1: arz is smaller
# or faster), and the peers, if any, that are smaller and faster in both
# directions than every level. Then the block-size curve of the default
# level on one thread.
#
# Usage: bash bench/arz_bench.sh [all|levels|curve] [--plot PREFIX]
#   levels: the level and peer tables (default with curve: all)
#   --plot PREFIX: PREFIX-tN.svg for each thread count N, compare's Pareto
#                  chart (bits per byte against speed, both directions)
# Environment: RUNS (1), ARZ (build/bin/arz), PLOT (build/bin/ari_pareto_plot),
#   LEVELS ("1 2 3 4 5 6 7 8 9"), THREADS_LIST ("1 4 8 <all>"), PEERS (names
#   from the list below), CURVE_SIZES, CORPUS (a file instead of the cached corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
what=all plot=""
while [ $# -gt 0 ]; do
  case $1 in
    all|levels|curve) what=$1 ;;
    --plot) plot=${2:?--plot needs a PREFIX}; shift ;;
    *) echo "usage: bash bench/arz_bench.sh [all|levels|curve] [--plot PREFIX]" >&2; exit 2 ;;
  esac
  shift
done
runs=${RUNS:-1}
arz=${ARZ:-build/bin/arz}
plotter=${PLOT:-build/bin/ari_pareto_plot}
cache=${ARZ_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ari-arz-bench}
all=$(nproc)
levels=${LEVELS-"1 2 3 4 5 6 7 8 9"}
threads_list=${THREADS_LIST:-"1 4 8 $all"}
peers=${PEERS:-"lbzip2 pbzip2 bzip3 zstd-3 zstd-19 xz plzip"}
curve_sizes=${CURVE_SIZES:-"1M 2M 4M 8M 16M 32M 64M"}

SETUP_ONLY=1 bash scripts/setup.sh bench  # linux-source and the peers among them
[ -x "$arz" ] || { echo "arz_bench: $arz not built (cmake --build build)" >&2; exit 1; }
[ -z "$plot" ] || [ -x "$plotter" ] || { echo "arz_bench: $plotter not built" >&2; exit 1; }

if [ -n "${CORPUS:-}" ]; then
  corpus=$CORPUS
else
  corpus_bytes=134217728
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
fi
raw=$(stat -c %s "$corpus")
work=$(mktemp -d "${TMPDIR:-/tmp}/arz_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
results=$work/results.csv  # threads,name,group,bytes,compress_s,decompress_s,compress_kib,decompress_kib
: > "$results"

# The peers' commands at T threads: compress stdin to stdout, decompress
# stdin to stdout.
peer() {
  local name=$1 t=$2
  case $name in
    lbzip2) echo "lbzip2 -9|lbzip2 -9 -n $t -c|lbzip2 -d -n $t -c" ;;
    pbzip2) echo "pbzip2 -9|pbzip2 -9 -p$t -c|pbzip2 -d -p$t -c" ;;
    bzip3) echo "bzip3 -j|bzip3 -e -j $t -c|bzip3 -d -j $t -c" ;;
    zstd-3) echo "zstd -3|zstd -q -3 -T$t -c|zstd -q -d -c" ;;
    zstd-19) echo "zstd -19|zstd -q -19 -T$t -c|zstd -q -d -c" ;;
    xz) echo "xz -9|xz -9 -T$t -c|xz -d -T$t -c" ;;
    plzip) echo "plzip -9|plzip -9 -n $t -c|plzip -d -n $t -c" ;;
    *) echo "arz_bench: unknown peer $name" >&2; exit 2 ;;
  esac
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# measure THREADS NAME GROUP "COMPRESS" "DECOMPRESS": appends a row to $results.
measure() {
  local t=$1 name=$2 group=$3 comp=$4 decomp=$5
  local ct=() dt=() cm=0 dm=0 size=0 s m
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$work/t" sh -c "$comp" < "$corpus" > "$work/coded"
    read -r s m < "$work/t"; ct+=("$s"); [ "$m" -gt "$cm" ] && cm=$m
    size=$(stat -c %s "$work/coded")
    /usr/bin/time -f "%e %M" -o "$work/t" sh -c "$decomp" < "$work/coded" > "$work/restored"
    read -r s m < "$work/t"; dt+=("$s"); [ "$m" -gt "$dm" ] && dm=$m
    cmp -s "$work/restored" "$corpus" || { echo "arz_bench: $name: round trip FAILED" >&2; exit 1; }
  done
  # /usr/bin/time prints hundredths: a run below that would divide by zero.
  printf '%s,%s,%s,%s,%s,%s,%s,%s\n' "$t" "$name" "$group" "$size" \
    "$(printf '%s\n' "${ct[@]}" | median | awk '{print ($1 < 0.01) ? 0.01 : $1}')" \
    "$(printf '%s\n' "${dt[@]}" | median | awk '{print ($1 < 0.01) ? 0.01 : $1}')" "$cm" "$dm" >> "$results"
}

echo "corpus: $corpus ($raw bytes); $(nproc) hardware threads; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median of $runs paired runs; MB = 10^6 bytes of corpus per second; peak = maximum resident set"
echo "arz: $("$arz" --version | head -1)"
echo

if [ "$what" != curve ]; then
  for t in $threads_list; do
    for p in $peers; do
      IFS='|' read -r name comp decomp <<< "$(peer "$p" "$t")"
      measure "$t" "$name" "${name%% *}" "$comp" "$decomp"
    done
    for l in $levels; do
      measure "$t" "arz -$l" arz "$arz -$l -T $t -c" "$arz -T $t -dc"
    done

    echo "## $t thread(s)"
    echo
    echo "| compressor | bytes | ratio | compress s | MB/s | decompress s | MB/s | compress peak MiB | decompress peak MiB |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    awk -F, -v t="$t" -v r="$raw" '$1 == t {
      printf "| %s | %d | %.2f%% | %.2f | %.1f | %.2f | %.1f | %.1f | %.1f |\n",
        $2, $4, 100 * $4 / r, $5, r / $5 / 1e6, $6, r / $6 / 1e6, $7 / 1024, $8 / 1024 }' "$results"
    echo
    echo "Each level against each peer: size / compress time / decompress time, arz over the peer (below 1: arz is smaller or faster)."
    echo
    awk -F, -v t="$t" '
      $1 == t && $3 != "arz" { np++; pn[np] = $2; ps[np] = $4; pc[np] = $5; pd[np] = $6 }
      $1 == t && $3 == "arz" { nl++; ln[nl] = $2; ls[nl] = $4; lc[nl] = $5; ld[nl] = $6 }
      END {
        printf "| level |"; for (p = 1; p <= np; p++) printf " %s |", pn[p]; printf "\n|---|"
        for (p = 1; p <= np; p++) printf "---|"; printf "\n"
        for (l = 1; l <= nl; l++) {
          printf "| %s |", ln[l]
          for (p = 1; p <= np; p++) printf " %.3f / %.2f / %.2f |", ls[l] / ps[p], lc[l] / pc[p], ld[l] / pd[p]
          printf "\n"
        }
        printf "\nPeers smaller and faster both ways than every level:"
        none = 1
        for (p = 1; p <= np; p++) {
          beaten = 0
          for (l = 1; l <= nl; l++) if (!(ps[p] < ls[l] && pc[p] < lc[l] && pd[p] < ld[l])) beaten = 1
          if (nl > 0 && !beaten) { printf " %s", pn[p]; none = 0 }
        }
        if (none) printf " none"
        printf ".\n"
        for (dir = 5; dir <= 6; dir++) {
          printf "Pareto front, size against %s time:", dir == 5 ? "compress" : "decompress"
          for (i = 1; i <= np + nl; i++) {
            s = i <= np ? ps[i] : ls[i - np]; c = i <= np ? (dir == 5 ? pc[i] : pd[i]) : (dir == 5 ? lc[i - np] : ld[i - np])
            dominated = 0
            for (j = 1; j <= np + nl; j++) {
              s2 = j <= np ? ps[j] : ls[j - np]; c2 = j <= np ? (dir == 5 ? pc[j] : pd[j]) : (dir == 5 ? lc[j - np] : ld[j - np])
              if (s2 <= s && c2 <= c && (s2 < s || c2 < c)) dominated = 1
            }
            if (!dominated) printf " %s;", i <= np ? pn[i] : ln[i - np]
          }
          printf "\n"
        }
      }' "$results"
    echo
    if [ -n "$plot" ]; then
      awk -F, -v t="$t" -v r="$raw" '$1 == t { print $2 "," $3 "," r "," $4 "," $5 "," $6 }' "$results" |
        "$plotter" "arz levels and peers, $t thread(s)" "$(basename "$corpus"), $raw bytes" > "$plot-t$t.svg"
      echo "chart: $plot-t$t.svg"
      echo
    fi
  done
fi

if [ "$what" != levels ]; then
  echo "## Block-size curve: arz -T 1 -B SIZE at the default level"
  echo
  echo "| block size | bytes | ratio | compress s | MB/s | decompress s | MB/s | compress peak MiB | decompress peak MiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for b in $curve_sizes; do
    measure curve "-B $b" arz "$arz -T 1 -B $b -c" "$arz -T 1 -dc"
  done
  awk -F, -v r="$raw" '$1 == "curve" {
    printf "| %s | %d | %.2f%% | %.2f | %.1f | %.2f | %.1f | %.1f | %.1f |\n",
      $2, $4, 100 * $4 / r, $5, r / $5 / 1e6, $6, r / $6 / 1e6, $7 / 1024, $8 / 1024 }' "$results"
fi
