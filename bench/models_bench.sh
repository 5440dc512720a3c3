#!/usr/bin/env bash
# Every model family in the table, with its defaults, on block-sorted data:
# ari_models_bench (bytes, bits per byte, single-thread encode and decode
# MB/s of each family's coder, time against seed:adaptive) for each file at
# each block size.
#
# Without files: the first 128 MiB of Debian's linux-source tarball (as
# bench/arz_bench.sh prepares it, in the same cache) and the first 768,771
# bytes of `bible -l80 gen1:1-rev22:21`, the King James text the demo uses.
#
# Usage: bash bench/models_bench.sh [FILE...]
# Environment: SIZES (block sizes in MiB, default "4 16"), RUNS (fastest of,
# default 3), BENCH (default build/bin/ari_models_bench), ARZ_BENCH_CACHE.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=${SIZES:-"4 16"}
runs=${RUNS:-3}
bench=${BENCH:-build/bin/ari_models_bench}
[ -x "$bench" ] || { echo "models_bench: $bench not built (ARI_BUILD_BENCH with models and arz or arilab)" >&2; exit 1; }

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  cache=${ARZ_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ari-arz-bench}
  corpus=$cache/linux-6.1-first-128MiB
  corpus_bytes=134217728
  mkdir -p "$cache"
  if [ "$(stat -c %s "$corpus" 2>/dev/null || echo 0)" != "$corpus_bytes" ]; then
    SETUP_ONLY=1 bash scripts/setup.sh bench
    tarball=$(ls /usr/src/linux-source-*.tar.xz | sort -V | tail -1)
    echo "unpacking the first $corpus_bytes bytes of $tarball into $corpus" >&2
    # head ends the pipe early; tar's broken pipe is expected.
    (tar -xOJf "$tarball" 2>/dev/null || true) | head -c "$corpus_bytes" > "$corpus.tmp"
    [ "$(stat -c %s "$corpus.tmp")" = "$corpus_bytes" ] || { echo "models_bench: corpus too short" >&2; exit 1; }
    mv "$corpus.tmp" "$corpus"
  fi
  kjv=$cache/kjv768.txt
  if [ ! -s "$kjv" ]; then
    command -v bible > /dev/null || SETUP_ONLY=1 bash scripts/setup.sh demo
    # head closes the pipe early, so bible's own status is not checked.
    (set +o pipefail; bible -l80 gen1:1-rev22:21 | head -c 768771) > "$kjv"
  fi
  files=("$corpus" "$kjv")
fi

echo "$(nproc) hardware threads; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for f in "${files[@]}"; do
  for mib in $sizes; do
    echo
    "$bench" -b "$mib" -r "$runs" "$f"
    # One block holds the whole file: larger blocks would repeat the row.
    [ "$(stat -c %s "$f")" -gt $((mib << 20)) ] || break
  done
done
