#!/bin/bash
# The batch example as a Slurm array job on a real Slurm: a controller and a
# node daemon with their own munge, started here for this test alone inside
# a network namespace of its own (loopback up, and a /32 address on it so
# that the daemons' address look-ups find an IPv4 address besides
# 127.0.0.1; they talk at 127.0.0.1), with no cgroup support needed.
#   - 36 generated calculations of 1 to 9 atoms, orders 1 and 2, six folders
#     a task: every result equals the one computed from the inputs' values,
#     one summary line per folder; a missing mol.hess (order 2 asked) ends
#     with 29, a mol.hess of other rows is refused by --counts;
#   - the task whose calculation's mol.hess is a FIFO never written is
#     cancelled (SIGTERM, then SIGKILL after KillWait, as a time limit): its
#     summary line says SIGTERM ended the conversion, with exactly the
#     records completed before mol.hess in the results file, and the folders
#     after it in that task get no line;
#   - the same array job again converts exactly the folders not done.
# Every daemon is stopped by its pid; the temporary folder is removed.
#
# Usage: slurm_array_test.sh GRADPACK SOURCE-DIR PYTHON
# (GRADPACK_BATCH_KEEP=1 keeps the temporary folder, with the daemons' logs.)
# Exits 0 when all holds, 1 on a failure, 77 (skipped, saying why) without
# root or without slurm-wlm, munge and iproute2 (tools/install-build-deps.sh test).
set -euo pipefail

gradpack=$(realpath "$1")
source_dir=$(realpath "$2")
python=$3
skip() { echo "skipped: $*"; exit 77; }

if [ -z "${GRADPACK_BATCH_NETNS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "the Slurm daemons and a network namespace need root"
  for tool in munged slurmctld slurmd sbatch squeue scancel sinfo ip unshare; do
    command -v "$tool" >/dev/null ||
      skip "no $tool here (slurm-wlm, munge, iproute2: bash tools/install-build-deps.sh test)"
  done
  unshare --net true 2>/dev/null || skip "no network namespace can be made here"
  exec unshare --net env GRADPACK_BATCH_NETNS=1 bash "$0" "$@"
fi

ip link set lo up
ip address add 192.0.2.1/32 dev lo

work=$(mktemp -d "${TMPDIR:-/tmp}/gradpack-slurm.XXXXXX")
daemons=()
stop_daemons() {
  local pid
  for pid in "${daemons[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${daemons[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  daemons=()
}
# The processes of this test's Slurm (the daemons, the job steps' slurmstepd)
# carry its configuration's name in the environment they started with.
ours() { # [NAME-PATTERN]: their pids and names
  local pids
  pids=$(grep -l -s -z -x -F "SLURM_CONF=$work/slurm.conf" /proc/[0-9]*/environ | cut -d/ -f3 | paste -sd, - || true)
  [ -z "$pids" ] || ps -o pid=,comm= -p "$pids" | awk -v names="^(${1:-munged|slurm.*})$" '$2 ~ names' || true
}
steps_ended() { [ -z "$(ours slurmstepd)" ]; }
# Every ending of the test, a failed check or an early exit among them: the
# jobs cancelled, the daemons stopped, then whatever else of this Slurm's
# (a job's step, its script, its conversion) still runs killed by its pid.
first=
second=
cleanup() {
  local pid
  if [ -n "$first$second" ] && [ ${#daemons[@]} -gt 0 ]; then
    scancel $first $second 2>/dev/null || true
    wait_for 15 steps_ended || true
  fi
  stop_daemons
  for pid in $(ours '.*' | awk '{print $1}'); do
    [ "$pid" = $$ ] || kill -KILL "$pid" 2>/dev/null || true
  done
  [ -n "${GRADPACK_BATCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# Waits up to $1 seconds, by the clock, for the command after it to succeed.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  while ((SECONDS < end)); do "$@" && return 0; sleep 0.1; done
  return 1
}

mkdir -p "$work"/{munge,state,spool,log,out,calcs,expected,tmp}
head -c 128 /dev/urandom >"$work/munge/key"
chmod 600 "$work/munge/key"
node=gradpack-node
cpus=$(nproc)
[ "$cpus" -le 4 ] || cpus=4
cat >"$work/slurm.conf" <<CONF
ClusterName=gradpacktest
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
KillWait=3
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf

munged --foreground --force --socket="$work/munge/socket" --key-file="$work/munge/key" \
  --pid-file="$work/munge/pid" --log-file="$work/log/munged.log" --seed-file="$work/munge/seed" \
  >"$work/log/munged.out" 2>&1 &
daemons+=($!)
wait_for 10 test -S "$work/munge/socket" || { fail "munged did not start: $(tail -n 5 "$work/log/munged.log")"; exit 1; }
slurmctld -D -i -f "$work/slurm.conf" >"$work/log/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -N "$node" -f "$work/slurm.conf" >"$work/log/slurmd.out" 2>&1 &
daemons+=($!)
node_idle() { [ "$(sinfo -h -N -n "$node" -o %t 2>/dev/null)" = idle ]; }
wait_for 30 node_idle || { fail "node not idle: $(tail -n 5 "$work/log/slurmctld.log" "$work/log/slurmd.log")"; exit 1; }
pass "munged, slurmctld and slurmd (node $node, $cpus CPUs) are up"

calcs=$work/calcs
"$python" "$source_dir/tests/batch/make_calculations.py" "$calcs" "$work/list" "$work/expected"
fifo=$calcs/calc-14
after_fifo=("$calcs"/calc-1{5,6,7,8})
export GRADPACK=$gradpack PYTHON=$python PYTHONPATH=$source_dir/python CHUNK=6 TMPDIR=$work/tmp
submit() { # ROUND: the array job over the list, its job id printed
  sbatch --parsable --array=0-5 --chdir="$work" --output="$work/out/$1-%a.out" \
    "$source_dir/examples/batch/gradpack-batch.sh" --list "$work/list" "$work/summary"
}
jobs_left() { [ -z "$(squeue -h -o %i 2>/dev/null)" ]; }
summary_of() { cat "$work"/summary/*.tsv 2>/dev/null | awk -F'\t' -v f="$1" '$1 == f' ; }

first=$(submit first)
pass "submitted array job $first"
# The FIFO's conversion waits in its open: the records before the Hessian
# are in the file then.
fifo_atoms=$(sed -n 4p "$fifo/mol.engrad")
fifo_records=$((1 + fifo_atoms + 2 + 3 * fifo_atoms))
waiting() { [ -f "$fifo/gradpack.out" ] && [ "$(wc -l <"$fifo/gradpack.out")" -eq "$fifo_records" ]; }
wait_for 60 waiting || fail "the FIFO's conversion did not reach mol.hess: $(cat "$work"/out/first-2.out 2>&1)"
scancel "${first}_2"
wait_for 60 jobs_left || fail "the job did not end: $(squeue)"

for k in $(seq -w 1 36); do
  folder=$calcs/calc-$k
  line=$(summary_of "$folder")
  case $folder in
    "$fifo")
      [ "$line" = "$folder"$'\t'"gradpack 1"$'\t'"gradpack: error (78): process killed (SIGTERM)" ] &&
        pass "calc-$k: SIGTERM in mol.hess's open: gradpack 1" || fail "calc-$k: '$line'"
      cmp -s "$folder/gradpack.out" <(head -n "$fifo_records" "$work/expected/calc-$k.out") &&
        pass "calc-$k: the $fifo_records records before the Hessian, as expected" ||
        fail "calc-$k: results file: $(wc -l <"$folder/gradpack.out") records" ;;
    "$calcs"/calc-1[5-8])
      [ -z "$line" ] && [ ! -e "$folder/gradpack.out" ] && pass "calc-$k (after the FIFO): not started" ||
        fail "calc-$k after the cancelled conversion: '$line'" ;;
    "$calcs"/calc-05)
      [ "$line" = "$folder"$'\t'"gradpack 29"$'\t'"gradpack: severe (29): file not found, unit 10, file $folder/mol.hess" ] &&
        pass "calc-$k: no mol.hess for order 2: gradpack 29" || fail "calc-$k: '$line'" ;;
    "$calcs"/calc-11)
      [[ $line == "$folder"$'\t'"counts 1"$'\t'"gradpack_results: $folder: mol.hess says "*" rows after \$hessian, mol.engrad line 4 says "* ]] &&
        [ ! -e "$folder/gradpack.out" ] && pass "calc-$k: mol.hess of other rows: counts 1, not converted" ||
        fail "calc-$k: '$line'" ;;
    *)
      [ "$line" = "$folder"$'\t'ok$'\t' ] && cmp -s "$folder/gradpack.out" "$work/expected/calc-$k.out" &&
        pass "calc-$k: ok, the results expected" || fail "calc-$k: '$line'; $(cmp "$folder/gradpack.out" "$work/expected/calc-$k.out" 2>&1)" ;;
  esac
done
[ "$(cat "$work"/summary/*.tsv | wc -l)" -eq 32 ] && pass "32 summary lines, one per folder reached" ||
  fail "summary lines: $(cat "$work"/summary/*.tsv | wc -l)"

# Again, with the FIFO's calculation finished: exactly what was not done.
"$python" "$source_dir/tests/batch/make_calculations.py" --hess "$calcs" calc-14
second=$(submit second)
wait_for 60 jobs_left || fail "the second job did not end: $(squeue)"
converted=$(cat "$work"/out/second-*.out | sed -n 's/^converting //p' | sort | tr '\n' ' ')
wanted="$calcs/calc-05 $calcs/calc-11 $fifo ${after_fifo[*]} "
[ "$converted" = "$wanted" ] && pass "array job $second converts exactly the folders not done" ||
  fail "the second job converted: $converted (wanted $wanted)"
for folder in "$fifo" "${after_fifo[@]}"; do
  k=${folder##*calc-}
  lines="ok "
  [ "$folder" != "$fifo" ] || lines="gradpack 1 ok "
  [ "$(summary_of "$folder" | cut -f2 | tr '\n' ' ')" = "$lines" ] && cmp -s "$folder/gradpack.out" "$work/expected/calc-$k.out" &&
    pass "calc-$k: ok in the second job, the results expected" || fail "calc-$k in the second job: '$(summary_of "$folder")'"
done
[ "$(summary_of "$calcs/calc-05" | cut -f2 | tr '\n' ' ')" = "gradpack 29 gradpack 29 " ] &&
  pass "calc-05 fails again with 29" || fail "calc-05: '$(summary_of "$calcs/calc-05")'"

wait_for 20 steps_ended || fail "job steps still running: $(ours slurmstepd)"
stop_daemons
left=$(ours '.*')
[ -z "$left" ] && pass "every daemon stopped, no job step or job process left" || fail "left running: $left"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed; logs:"; tail -n 20 "$work"/log/*.log; exit 1; }
echo "all checks passed"
