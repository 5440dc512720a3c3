#!/usr/bin/env bash
# Size and speed of arz's levels (or of any option sets) on one file:
#   bench/arz_levels.sh FILE [THREADS...]          every level -1..-9
#   OPTIONS="-6|--model cm -B 16M" bench/arz_levels.sh FILE 1 15
# For each option set and thread count: the coded bytes, and compression and
# decompression in MB/s (10^6 bytes of FILE per second, wall clock, the
# fastest of RUNS runs), as a table row. ARZ names the program. PEERS=1 adds
# rows for lbzip2 -9 and bzip3, timed alike (-n and -j as the thread count).
set -euo pipefail
file=${1:?usage: arz_levels.sh FILE [THREADS...]}
shift
threads=("${@:-1}")
[ ${#threads[@]} -eq 0 ] && threads=(1)
arz=${ARZ:-$(dirname "$0")/../build/bin/arz}
runs=${RUNS:-3}
IFS='|' read -r -a sets <<<"${OPTIONS:--1|-2|-3|-4|-5|-6|-7|-8|-9}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$(stat -c %s "$file")

# The fastest of $runs runs of "${@:2}" writing to $1, in seconds.
fastest() {
    local out=$1 best="" t0 t1 t
    shift
    for ((r = 0; r < runs; ++r)); do
        t0=$(date +%s.%N)
        "$@" >"$out"
        t1=$(date +%s.%N)
        t=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
    done
    echo "$best"
}

printf '| options | bytes |'
for t in "${threads[@]}"; do printf ' compress -T %s | decompress -T %s |' "$t" "$t"; done
printf '\n|---|---:|'
for t in "${threads[@]}"; do printf -- '---:|---:|'; done
printf '\n'
for set in "${sets[@]}"; do
    read -r -a opts <<<"$set"
    "$arz" "${opts[@]}" -q -c "$file" >"$work/out.arz"
    "$arz" -q -dc "$work/out.arz" | cmp -s - "$file" || { echo "round trip failed: $set" >&2; exit 1; }
    printf '| `%s` | %s |' "$set" "$(stat -c %s "$work/out.arz")"
    for t in "${threads[@]}"; do
        c=$(fastest "$work/out.arz" "$arz" "${opts[@]}" -q -T "$t" -c "$file")
        d=$(fastest /dev/null "$arz" -q -T "$t" -dc "$work/out.arz")
        printf ' %.1f | %.1f |' "$(echo "$size / $c / 1000000" | bc -l)" "$(echo "$size / $d / 1000000" | bc -l)"
    done
    printf '\n'
done

[ "${PEERS:-0}" = 1 ] || exit 0
peer_row() {  # name, suffix, compress command with THREADS, decompress command with THREADS
    local name=$1 cmd_c=$3 cmd_d=$4
    sh -c "${cmd_c//THREADS/1} -c '$file'" >"$work/out.$2"
    printf '| %s | %s |' "$name" "$(stat -c %s "$work/out.$2")"
    for t in "${threads[@]}"; do
        c=$(fastest "$work/out.$2" sh -c "${cmd_c//THREADS/$t} -c '$file'")
        d=$(fastest /dev/null sh -c "${cmd_d//THREADS/$t} -c '$work/out.$2'")
        printf ' %.1f | %.1f |' "$(echo "$size / $c / 1000000" | bc -l)" "$(echo "$size / $d / 1000000" | bc -l)"
    done
    printf '\n'
}
peer_row "lbzip2 -9" bz2 "lbzip2 -9 -n THREADS" "lbzip2 -d -n THREADS"
peer_row "bzip3" bz3 "bzip3 -j THREADS" "bzip3 -d -j THREADS"
