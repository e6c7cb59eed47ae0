#!/bin/bash
# One shard of a list per task of a job array:
#   sbatch --array=0-49 deploy/slurm/vistrel-shards.sbatch LIST OUT_DIR 50 [vistrel-batch options]
# The shard count is given, not taken from the array, so that one task can be run again alone
# (sbatch --array=7 ... LIST OUT_DIR 50) and still takes its own share of the list.
#SBATCH --job-name=vistrel-shards
#SBATCH --output=vistrel-shards-%A_%a.out
#SBATCH --cpus-per-task=2
#SBATCH --mem=3G
# scancel and the end of the time limit send SIGTERM to vistrel-batch itself (exec below): it
# stops starting pages, records the pages in flight and writes its report before Slurm's KillWait.
set -eu
list=$1 out=$2 shards=$3
shift 3
exec vistrel-batch --shard "$SLURM_ARRAY_TASK_ID/$shards" --skip-existing --failed-pages-ok \
  --name full --out "$out" "$@" "$list"
