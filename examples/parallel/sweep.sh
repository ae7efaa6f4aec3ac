#!/bin/bash
# A sweep over GNU parallel and ssh: one shard per job, flown on the hosts of SWEEP_HOSTS in a
# working folder of its own (--workdir ...), copied back here (--return, with rsync, which
# every host needs) and removed there (--cleanup); then one merge here. Run it from the folder
# that is to hold shard0 ... and sweep/.
#
# sweep.joblog records each shard's end: run the script again and only the shards that failed
# or never ended are flown again (--resume-failed). When the hosts share this folder (NFS, a
# shared home), drop --workdir, --return and --cleanup: each shard then lands here directly.
#
# The environment may set NEROVA_SIM (the program on the hosts), SWEEP_HOSTS (parallel's
# --sshlogin: jobs/host, ...), SWEEP_SHARDS and SWEEP_OPTIONS.
set -euo pipefail
sim=${NEROVA_SIM:-nerova-sim}
hosts=${SWEEP_HOSTS:-1/node1,1/node2,1/node3}
shards=${SWEEP_SHARDS:-3}
options=${SWEEP_OPTIONS:---runs 30000 --seed 7}
parallel --sshlogin "$hosts" --workdir ... --return shard{} --cleanup \
  --joblog sweep.joblog --resume-failed \
  "$sim sweep $options --jobs 0 --shard {}/$shards --out shard{}" ::: $(seq 0 $((shards - 1)))
"$sim" sweep merge shard* --out sweep
