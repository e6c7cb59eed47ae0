#!/usr/bin/env bash
# Runs the Slurm recipe of deploy/README.md on a single-node cluster started here on the loopback
# (munge, slurmctld, slurmd; no accounting database): a job array of 3 shards over a list served by
# the fixture server, one task cancelled mid-run and run again with its resume, the merge queued
# through the documented dependency. Checks that every entry is joined once, the shard records are
# complete, links are relative, and the exit statuses. Stops every daemon it started.
# Usage: slurm_test.sh BUILD_DIR    (needs root for munge and slurmd; skipped without slurm-wlm)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v slurmctld > /dev/null || ! command -v munged > /dev/null; then
  echo "slurm-wlm or munge is not installed: skipped"; exit 77
fi
[ "$(id -u)" -eq 0 ] || { echo "needs root: skipped"; exit 77; }

work=$(mktemp -d /tmp/vistrel-slurm-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.2; done
    kill -9 "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log "$work"/*.out; do [ -f "$f" ] && { echo "== $f"; tail -20 "$f"; }; done; exit 1; }
wait_for() {  # seconds, then a command that succeeds when the wait is over
  local seconds=$1; shift
  for _ in $(seq $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}

# munge, with a key of its own and a socket in the work folder.
dd if=/dev/urandom bs=1 count=1024 of="$work/munge.key" status=none
chmod 400 "$work/munge.key"
munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed" \
  2> "$work/munged.err" &
pids+=($!)
wait_for 10 test -S "$work/munge.socket" || fail "munged did not start"

host=$(hostname -s)
node=$(slurmd -C | head -1 | sed "s/^NodeName=[^ ]*/NodeName=$host NodeAddr=127.0.0.1/")
mkdir -p "$work/state" "$work/spool"
cat > "$work/slurm.conf" << CONF
ClusterName=vistrelci
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
KillWait=30
MinJobAge=3600
$node State=UNKNOWN
PartitionName=ci Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -D -i -f "$SLURM_CONF" > "$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" > "$work/slurmd.out" 2>&1 &
pids+=($!)
wait_for 30 sh -c 'sinfo -h -o %T 2> /dev/null | grep -qx idle' || fail "the node did not come up"

# The pages, and the program on the PATH as installed.
"$build/tests/support/vistrel_fixture_server" > "$work/server.out" 2> "$work/server.log" &
pids+=($!)
wait_for 10 grep -q '^PORT ' "$work/server.out" || fail "no fixture server"
port=$(awk '/^PORT /{print $2; exit}' "$work/server.out")
export PATH="$build/src/cli:$PATH"
export QTWEBENGINE_CHROMIUM_FLAGS='--host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost, EXCLUDE *.localhost"'
list=$work/sites.txt out=$work/shots
# Shard 1 of 3 takes the second and fifth entries: a quick page, then one that answers after 20 s.
{
  echo "# six pages"
  for i in 1 2 3 4; do echo "http://site$i.localhost:$port/swatch/00${i}0ff"; done
  echo "http://slow.localhost:$port/slow?ms=20000"
  echo "http://site6.localhost:$port/swatch/ff0000"
} > "$list"

cd "$work"
jobid=$(sbatch --parsable --array=0-2 "$root/deploy/slurm/vistrel-shards.sbatch" "$list" "$out" 3 \
          --timeout 30)
merge=$(sbatch --parsable --dependency=afterok:$jobid "$root/deploy/slurm/vistrel-merge.sbatch" "$out")

# Cancel task 1 once it has finished its quick page and is on the slow one.
wait_for 240 sh -c "[ \$(cat '$out/results-1-of-3.csv' 2> /dev/null | wc -l) -ge 2 ]" \
  || fail "task 1 never finished its first page"
scancel "${jobid}_1"
wait_for 240 sh -c "! squeue -h -j $jobid | grep -q ." || fail "the array did not end"
job_field() { scontrol show job "$1" | tr ' ' '\n' | sed -n "s/^$2=//p" | head -1; }
echo "cancelled task: $(job_field "${jobid}_1" JobState) $(job_field "${jobid}_1" ExitCode)"
[ "$(job_field "${jobid}_1" JobState)" = CANCELLED ] || fail "task 1 was not cancelled"
grep -q '"complete": false' "$out/shard-1-of-3.json" || fail "the cancelled shard says it completed"
grep -q ',Stopped,' "$out/results-1-of-3.csv" || grep -q ',Good,' "$out/results-1-of-3.csv" \
  || fail "the cancelled shard recorded nothing"
for i in 0 2; do
  grep -q '"complete": true' "$out/shard-$i-of-3.json" || fail "shard $i did not complete"
  [ "$(job_field "${jobid}_$i" ExitCode)" = 0:0 ] || fail "task $i: $(job_field "${jobid}_$i" ExitCode)"
done
# The merge waiting on the whole array never starts; by hand it refuses the unfinished run.
# The controller tells the dependency apart from a pending one on its next pass.
wait_for 60 sh -c "scontrol show job $merge | grep -q 'Reason=DependencyNeverSatisfied'" \
  || fail "merge: $(job_field "$merge" Reason)"
scancel "$merge"
status=0; vistrel-batch --merge-report "$out" 2> "$work/refused.log" || status=$?
[ "$status" -eq 5 ] || fail "a merge of an unfinished run exits $status"
grep -qi "incomplete: results-1-of-3.csv" "$work/refused.log" || fail "the refusal names no shard"

# Task 1 again, alone: it resumes; then the merge through the dependency.
again=$(sbatch --parsable --array=1 "$root/deploy/slurm/vistrel-shards.sbatch" "$list" "$out" 3 \
          --timeout 30)
merge=$(sbatch --parsable --dependency=afterok:$again "$root/deploy/slurm/vistrel-merge.sbatch" "$out")
wait_for 240 sh -c "! squeue -h -j $again,$merge | grep -q ." || fail "the rerun or merge did not end"
[ "$(job_field "$merge" JobState)" = COMPLETED ] || fail "merge: $(job_field "$merge" JobState)"

python3 - "$out" "$list" << 'PY' || fail "the merged results"
import csv, pathlib, sys, shutil, tempfile, re
out, listfile = pathlib.Path(sys.argv[1]), sys.argv[2]
lines = [i + 1 for i, l in enumerate(open(listfile)) if l.strip() and not l.startswith("#")]
rows = list(csv.DictReader(open(out / "results.csv", encoding="utf-8-sig")))
assert sorted(int(r["line"]) for r in rows) == lines, [r["line"] for r in rows]
assert all(r["outcome"] == "Good" for r in rows), [(r["line"], r["outcome"], r["reason"]) for r in rows]
assert any(r["carried"] == "1" for r in rows if r["line"] == "3"), "the resumed shard's page not carried"
assert all(not pathlib.Path(r["file"]).is_absolute() for r in rows)
# The report and the files its entries name hold in a copy of the folder elsewhere.
copy = pathlib.Path(tempfile.mkdtemp()) / "moved"
shutil.copytree(out, copy)
assert (copy / "report.html").is_file() and (copy / "report-data" / "index.js").is_file()
files = [r["file"] for r in rows if r["file"]]
assert files and all((copy / f).is_file() for f in files), files
data = "".join(p.read_text() for p in (copy / "report-data").glob("[0-9]*.js"))
assert all(pathlib.Path(f).name in data for f in files), files
shutil.rmtree(copy.parent)
PY
echo "slurm test passed"
