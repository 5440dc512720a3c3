#!/usr/bin/env bash
# One shard of an arilab run, as a task of a Slurm job array:
#
#   sbatch --array=0-15 scripts/corpus_shard.sbatch compare --format json --bwt /data/corpus
#   sbatch --array=0-15 scripts/corpus_shard.sbatch tune --evaluate candidates.txt /data/corpus
#
# Task k of the array runs `arilab SUBCOMMAND --shard I/N ARGS...` with I = k
# less the array's first index and N the array's task count, and writes its
# json to $SHARD_DIR/shard-I.json (default: the current directory) only once
# complete, so that `arilab merge $SHARD_DIR/shard-*.json` never reads a
# partial one. ARILAB names the tool (default build/bin/arilab). Outside
# Slurm, set SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT (and
# SLURM_ARRAY_TASK_MIN when the array does not start at 0) to run a task by
# hand. One task a node: compare times one pair at a time, and a second
# shard on the same cores would slow it.
#SBATCH --exclusive
#SBATCH --nodes=1
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: corpus_shard.sbatch SUBCOMMAND ARGS..." >&2; exit 2; }
: "${SLURM_ARRAY_TASK_ID:?run as a Slurm array task (sbatch --array=0-N)}"
: "${SLURM_ARRAY_TASK_COUNT:?run as a Slurm array task (sbatch --array=0-N)}"
index=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
out=${SHARD_DIR:-.}/shard-$index.json
command=$1
shift
"${ARILAB:-build/bin/arilab}" -q "$command" --shard "$index/$SLURM_ARRAY_TASK_COUNT" "$@" > "$out.part"
mv "$out.part" "$out"
