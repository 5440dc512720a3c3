#!/usr/bin/env bash
# Soak for arz (not in CI): streams MIB MiB (default 4608, i.e. 4.5 GiB, past
# every 32-bit size) through `arz -c | arz -dc` without storing either side,
# compares the MD5 of what went in with what came out, and reports each
# process's peak resident memory (/usr/bin/time) and wall time. A second, short
# run of 256 MiB gives the peaks to compare: memory is flat when the long
# run's peaks are no higher. The input alternates 60 MiB of soak_input's runs
# and random stretches (block-sorted text's shape) with 4 MiB of
# /dev/urandom (stored blocks). Every second each arz's resident memory is
# sampled (/proc/PID/status): "RSS first/last quarter" is the highest sample
# in the run's first and last quarter, so growth over the run shows as the
# second exceeding the first.
#
# Usage: bash scripts/arz_soak.sh [MIB] [THREADS]   (THREADS default 0: all cores)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mib=${1:-4608}
threads=${2:-0}
arz=${ARZ:-$root/build/bin/arz}
[ -x "$arz" ] || { echo "arz_soak: $arz not built" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
c++ -O2 -std=c++20 -o "$scratch/soak_input" "$root/scripts/soak_input.cpp" || exit 2

generate() {  # MiB
  local left=$1
  while [ "$left" -gt 0 ]; do
    local n=$((left < 60 ? left : 60))
    "$scratch/soak_input" $((n << 20))
    left=$((left - n))
    [ "$left" -gt 0 ] || break
    n=$((left < 4 ? left : 4))
    head -c $((n << 20)) /dev/urandom
    left=$((left - n))
  done
}

sample() {  # PIDFILE LOG: VmRSS in KiB, once a second, while the process lives
  local pid
  while [ ! -s "$1" ]; do sleep 0.1; done
  pid=$(cat "$1")
  while [ -r "/proc/$pid/status" ]; do
    awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null >> "$2"
    sleep 1
  done
}

quarters() {  # LOG: highest sample of the first and of the last quarter, MiB
  awk '{v[NR] = $1} END {
    q = int(NR / 4); if (q < 1) q = 1
    a = 0; b = 0
    for (i = 1; i <= q; i++) if (v[i] > a) a = v[i]
    for (i = NR - q + 1; i <= NR; i++) if (v[i] > b) b = v[i]
    printf "%d / %d", a / 1024, b / 1024 }' "$1"
}

run() {  # MiB label
  local m=$1 label=$2 start end
  rm -f "$scratch"/*.pid "$scratch"/*.rss
  sample "$scratch/c.pid" "$scratch/c.rss" &
  sample "$scratch/d.pid" "$scratch/d.rss" &
  start=$(date +%s.%N)
  generate "$m" | tee >(md5sum > "$scratch/in.md5") |
    /usr/bin/time -f "%M %e" -o "$scratch/c.time" sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$scratch/c.pid" \
      "$arz" -q -T "$threads" -c |
    tee >(wc -c > "$scratch/coded.bytes") |
    /usr/bin/time -f "%M %e" -o "$scratch/d.time" sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$scratch/d.pid" \
      "$arz" -q -T "$threads" -dc |
    md5sum > "$scratch/out.md5"
  local status=("${PIPESTATUS[@]}")
  end=$(date +%s.%N)
  wait
  sleep 1  # the process substitutions finish writing
  local verdict=identical
  cmp -s "$scratch/in.md5" "$scratch/out.md5" || verdict=DIFFERENT
  read -r cm ct < "$scratch/c.time"
  read -r dm dt < "$scratch/d.time"
  printf '| %s | %d | %d | %s | %s | %s | %.1f | %d | %d | %s | %s | %s |\n' "$label" $((m << 20)) \
    "$(cat "$scratch/coded.bytes")" "${status[*]}" "$ct" "$dt" "$(echo "$end - $start" | bc)" \
    $((cm / 1024)) $((dm / 1024)) "$(quarters "$scratch/c.rss")" "$(quarters "$scratch/d.rss")" "$verdict"
  [ "$verdict" = identical ]
}

echo "arz soak: $(nproc) hardware threads, -T $threads; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| run | input bytes | coded bytes | pipe statuses | compress s | decompress s | wall s | compress peak MiB | decompress peak MiB | compress RSS first / last quarter MiB | decompress RSS first / last quarter MiB | restored |"
echo "|---|---:|---:|---|---:|---:|---:|---:|---:|---|---|---|"
failed=0
run 256 short || failed=1
run "$mib" long || failed=1
exit $failed
