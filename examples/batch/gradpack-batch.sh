#!/bin/bash
# Converts many finished calculations, one folder after another, and writes
# one summary line per folder: FOLDER, a tab, STATUS, a tab, the
# diagnostic line (gradpack's own, not the system message above it).
# STATUS is "ok" (converted, and the results file agrees
# with the inputs' counts), "gradpack N" (gradpack ended with status N: 1
# after SIGTERM, with exactly its completed records in the results file),
# "counts N" (python3 -m gradpack_results --counts said N: no conversion)
# or "check" (the results file does not agree). A folder that has an "ok"
# line in any summary file of SUMMARY-DIR is skipped: run the same command
# again to convert what is not done.
#
# A Slurm array job, each task taking CHUNK lines (default 50) of LIST:
#   n=$(grep -c . LIST)
#   sbatch --array=0-$(( (n + 49) / 50 - 1 )) gradpack-batch.sh --list LIST SUMMARY-DIR
# Several processes on one machine, the folders as arguments:
#   xargs -d '\n' -n 50 -P 8 gradpack-batch.sh SUMMARY-DIR < LIST
#
# LIST holds one folder a line, optionally followed by a tab and the
# derivative order wanted; without it the folder's inputs decide (2 where
# mol.hess states 3N rows, else 1). The atom count is always the one that
# line 4 of mol.engrad states. Results go to RESULTS (default gradpack.out)
# in each folder. GRADPACK and PYTHON name the programs (default gradpack
# and python3, which must import gradpack_results). Each process appends to
# a summary file of its own: SUMMARY-DIR/JOB_TASK.tsv under Slurm, else
# SUMMARY-DIR/HOST.PID.tsv.
#
# SIGTERM or SIGINT to the job's processes (a time limit, scancel, ^C, kill
# -TERM -PGID): the running conversion ends with status 1 and exactly its
# completed records, its line is written, the folders converted before it
# are checked and theirs written; no further folder is started; exit status
# 143. Otherwise 0 when every folder is ok, else 1.
#SBATCH --job-name=gradpack
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=01:00:00
set -u

gradpack=${GRADPACK:-gradpack}
python=${PYTHON:-python3}
results=${RESULTS:-gradpack.out}
usage() { sed -n 's/^# \{0,1\}//; /^A Slurm array job/,/^$/p' "$0" >&2; exit 2; }
case ${1:-} in
  -h | --help) sed -n '2,/^#SBATCH/{/^#SBATCH/d; s/^# \{0,1\}//; p}' "$0"; exit 0 ;;
  --list) ;;
  -*) echo "gradpack-batch: unknown option $1" >&2; usage ;;
esac

list=""
if [ "${1:-}" = --list ]; then
  [ $# -eq 3 ] || usage
  list=$2
  shift 2
fi
[ $# -ge 1 ] || usage
summary_dir=$1
shift
lines=("$@")
if [ -n "$list" ]; then
  task=${SLURM_ARRAY_TASK_ID:?--list is for an array job: sbatch --array=0-K}
  chunk=${CHUNK:-50}
  mapfile -t lines < <(sed -n "$((task * chunk + 1)),$(((task + 1) * chunk))p" "$list")
fi
mkdir -p "$summary_dir" || exit 2
if [ -n "${SLURM_ARRAY_JOB_ID:-}" ]; then
  summary=$summary_dir/${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}.tsv
else
  summary=$summary_dir/$(hostname).$$.tsv
fi
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# What an earlier run converted right.
declare -A done_before=()
for earlier in "$summary_dir"/*.tsv; do
  [ -f "$earlier" ] || continue
  while IFS=$'\t' read -r folder status _; do
    [ "$status" = ok ] && done_before[$folder]=1
  done <"$earlier"
done

failed=""
say() {
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$summary"
  [ "$2" = ok ] || failed=1
}
# The diagnostic line itself, not the system's message above it.
first_diagnostic() { grep -m1 -E '^gradpack: (severe|error) \(' "$1" || head -n 1 "$1"; }

terminated=""
trap 'terminated=1' TERM INT

converted=()
for line in "${lines[@]}"; do
  [ -z "$terminated" ] || break
  folder=${line%%$'\t'*}
  order=""
  [ "$folder" = "$line" ] || order=${line#*$'\t'}
  while [ "$folder" != / ] && [ "$folder" != "${folder%/}" ]; do folder=${folder%/}; done
  [ -n "$folder" ] && [ -z "${done_before[$folder]:-}" ] || continue
  echo "converting $folder"
  counts=$("$python" -m gradpack_results --counts "$folder" 2>"$work/err")
  status=$?
  [ -z "$terminated" ] || break
  if [ "$status" -ne 0 ]; then
    say "$folder" "counts $status" "$(first_diagnostic "$work/err")"
    continue
  fi
  read -r natoms allowed <<<"$counts"
  order=${order:-$allowed}
  # In the foreground: the scheduler's SIGTERM reaches every process of the
  # job, this conversion too, which ends with status 1; the trap runs then.
  (cd "$folder" && exec "$gradpack" "$results" "$natoms" "$order") 2>"$work/err"
  status=$?
  if [ "$status" -eq 0 ]; then
    converted+=("$folder"$'\t'"$natoms"$'\t'"$order")
  else
    say "$folder" "gradpack $status" "$(first_diagnostic "$work/err")"
  fi
done

# The conversions done, checked in one call.
if [ ${#converted[@]} -gt 0 ]; then
  for run in "${converted[@]}"; do
    IFS=$'\t' read -r folder natoms order <<<"$run"
    printf '%s %s %s %s\n' "$folder" "$results" "$natoms" "$order"
  done >"$work/runs"
  "$python" -m gradpack_results --check-all "$work/runs" 2>"$work/check"
  status=$?
  # Killed in the middle, it has said nothing sure: those folders get no line.
  if [ "$status" -le 3 ]; then
    for run in "${converted[@]}"; do
      folder=${run%%$'\t'*}
      said=$(grep -m1 -F -e "gradpack_results: $folder: " -e "gradpack_results: $folder/mol." "$work/check" || true)
      if [ -z "$said" ]; then
        say "$folder" ok ""
      else
        say "$folder" check "$said"
      fi
    done
  fi
fi

[ -z "$terminated" ] || exit 143
[ -z "$failed" ]
