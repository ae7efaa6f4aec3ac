#!/bin/bash
# A sweep on a Slurm cluster: one shard per task of the array, each into sweep/shard<K>, each
# task's log in sweep/task<K>.log (a line per finished run). From the folder that is to hold
# the results (shared by the nodes):
#
#   mkdir -p sweep
#   jobid=$(sbatch --parsable sweep.sbatch)
#   sbatch --job-name=nerova-sweep-merge --dependency=afterany:$jobid --output=sweep/merge.log \
#     --wrap 'nerova-sim sweep merge sweep/shard* --out sweep/all'
#
# The merge runs once every task has ended, however it ended. If a task failed or was killed,
# sweep/merge.log names its shard and gives the sbatch line that flies exactly those again;
# then submit the merge again.
#
# The array's size is the number of shards: change both together. The environment may set
# NEROVA_SIM (the program), SWEEP_SHARDS and SWEEP_OPTIONS instead of editing this file.
#SBATCH --job-name=nerova-sweep
#SBATCH --array=0-15
#SBATCH --cpus-per-task=8
#SBATCH --output=sweep/task%a.log
set -euo pipefail
sim=${NEROVA_SIM:-nerova-sim}
shards=${SWEEP_SHARDS:-16}
options=${SWEEP_OPTIONS:---runs 100000 --seed 7}
# shellcheck disable=SC2086 # the options are words
exec "$sim" sweep $options --jobs "$SLURM_CPUS_PER_TASK" \
  --shard "$SLURM_ARRAY_TASK_ID/$shards" --out "sweep/shard$SLURM_ARRAY_TASK_ID"
