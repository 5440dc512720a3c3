#!/usr/bin/env bash
# The commands of docs/corpus-runs.md, on a small corpus on this machine:
# the shards run by GNU parallel (--sshlogin : is the local host) and by the
# Slurm array script (its tasks run by hand), merged, give what one run over
# all files gives. Skipped (77) without GNU parallel.
#   corpus_recipe_test.sh ARILAB SOURCE_DIR
set -euo pipefail
arilab=$1 source=$2
command -v parallel >/dev/null || { echo "GNU parallel is not installed" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p corpus/text corpus/more
for i in 0 1 2 3 4 5 6; do
  dd if="$source/tests/data/kjv768bwt" of="corpus/$([ $((i % 2)) = 0 ] && echo text || echo more)/part$i" \
     bs=1000 skip=$((i * 37)) count=$((3 + i)) status=none
done
ln -s ../text/part0 corpus/more/link  # skipped: not followed
printf '# the built-ins and a custom one\nseed\nseed:order0\nseed:blend,increment=128\nmtf\n' > candidates.txt
N=3

# The sizes are deterministic: the merged shards give one run's files, totals and best.
"$arilab" -q tune --evaluate candidates.txt corpus > one.json
seq 0 $((N - 1)) | parallel --sshlogin : --halt now,fail=1 --results 'parallel-{}.out' \
  "$arilab -q tune --evaluate candidates.txt --shard {}/$N corpus" > /dev/null
"$arilab" merge parallel-*.out -o parallel.json
mkdir slurm
for task in 1 2 3; do  # an array --array=1-3
  SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_COUNT=$N SHARD_DIR=slurm ARILAB=$arilab \
    "$source/scripts/corpus_shard.sbatch" tune --evaluate candidates.txt corpus
done
[ ! -e slurm/shard-0.json.part ]
"$arilab" merge slurm/shard-*.json -o slurm.json
sizes() { sed -n '/"candidates"/,/"best"/p' "$1"; grep -A 2 '"best"' "$1"; }
diff <(sizes one.json) <(sizes parallel.json)
diff <(sizes one.json) <(sizes slurm.json)
[ "$(grep -c '"file":' one.json)" = 7 ]

# compare: the merged shards have one run's rows (the C++ tests check them field by field).
"$arilab" -q compare --format json --min-time 0 --runs 1 --variants adaptive --peers gzip:1 corpus > compare-one.json
seq 0 $((N - 1)) | parallel --sshlogin : --halt now,fail=1 --results 'compare-{}.out' \
  "$arilab -q compare --format json --min-time 0 --runs 1 --variants adaptive --peers gzip:1 --shard {}/$N corpus" \
  > /dev/null
"$arilab" merge compare-*.out -o compare.json
rows() { grep -E '"(file|codec|coded_bytes|input_bytes)":' "$1"; }
diff <(rows compare-one.json) <(rows compare.json)
echo "recipe ok"
