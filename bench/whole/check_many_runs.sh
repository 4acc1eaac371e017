#!/usr/bin/env bash
# Times the results module's checks of many small runs: one call of
# python3 -m gradpack_results --check-all over RUNS converted copies of an
# example, beside --check called once per run (for the first SAMPLE runs,
# scaled to RUNS), on one pinned processor, in interleaved rounds. Prints the
# median and fastest of each.
#
#   check_many_runs.sh [--cpu C] [--rounds R] [--runs N] [--sample K] [--python PY] GRADPACK
#
# The runs are made in a scratch directory under /tmp, removed at the end.
set -euo pipefail

cpu=12
rounds=7
runs=1000
sample=100
python=/usr/bin/python3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sample) sample=$2; shift 2 ;;
    --python) python=$2; shift 2 ;;
    *) break ;;
  esac
done
if [[ $# -ne 1 ]]; then
  echo "usage: check_many_runs.sh [--cpu C] [--rounds R] [--runs N] [--sample K] [--python PY] GRADPACK" >&2
  exit 2
fi
gradpack=$(realpath "$1")
[[ $sample -le $runs ]] || sample=$runs
work=$(mktemp -d /tmp/gradpack-check-runs.XXXXXX)
trap 'rm -rf "$work"' EXIT
read -r results natoms order <"$source_dir/examples/water/ARGS"
for k in $(seq "$runs"); do
  mkdir "$work/run$k"
  cp "$source_dir"/examples/water/mol.* "$work/run$k/"
  (cd "$work/run$k" && "$gradpack" "$results" "$natoms" "$order")
  echo "run$k $results $natoms $order"
done >"$work/runs.list"
export PYTHONPATH=$source_dir/python
cd "$work"

seconds() { # COMMAND...: its wall time
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
one_call() { taskset -c "$cpu" "$python" -m gradpack_results --check-all runs.list; }
per_run() {
  local k
  for k in $(seq "$sample"); do
    taskset -c "$cpu" "$python" -m gradpack_results --check "run$k" "$natoms" "$order" "$results"
  done
}
all=()
each=()
for round in $(seq "$rounds"); do
  if ((round % 2)); then
    all+=("$(seconds one_call)")
    each+=("$(seconds per_run)")
  else
    each+=("$(seconds per_run)")
    all+=("$(seconds one_call)")
  fi
done
report() { # NAME SCALE TIMES...
  local name=$1 scale=$2
  shift 2
  sorted=$(printf '%s\n' "$@" | sort -n)
  fastest=$(head -n 1 <<<"$sorted")
  median=$(sed -n "$(( ($# + 1) / 2 ))p" <<<"$sorted")
  awk -v name="$name" -v m="$median" -v f="$fastest" -v s="$scale" \
    'BEGIN { printf "%-44s median %8.3f s  fastest %8.3f s\n", name, m * s, f * s }'
}
echo "$runs runs of examples/water, processor $cpu, $rounds rounds"
report "--check-all, one call" 1 "${all[@]}"
report "--check once per run (scaled from $sample)" "$(awk -v r="$runs" -v k="$sample" 'BEGIN { print r / k }')" "${each[@]}"
