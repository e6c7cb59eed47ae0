#!/bin/bash
# Joins the shards' results once they are done:
#   sbatch --dependency=afterok:JOBID deploy/slurm/vistrel-merge.sbatch OUT_DIR
# Refuses (exit status 5, nothing written) when a shard is missing, did not complete, or belongs to
# another run; add --allow-partial after OUT_DIR to join what there is.
#SBATCH --job-name=vistrel-merge
#SBATCH --output=vistrel-merge-%j.out
#SBATCH --mem=1G
set -eu
out=$1
shift
exec vistrel-batch --merge-report "$out" "$@"
