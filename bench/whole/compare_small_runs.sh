#!/usr/bin/env bash
# Times small whole runs (an example's order-1 conversion) of several builds
# beside the cheapest process there is (exit_at_once), on one pinned
# processor, in interleaved rounds (each round takes the programs in a turned
# order, RUNS runs of each), every run started by launch_timed and its results
# file removed first. Prints each program's fastest and median run and the
# fastest run's ratio to exit_at_once's and to the first program's.
#
#   compare_small_runs.sh [--cpu C] [--rounds R] [--runs K] [--example DIR] [--order 1|2]
#                         BUILD_DIR PROGRAM...
#
# BUILD_DIR is a bench build (it holds launch_timed and exit_at_once). The
# example (default examples/water) is copied into a scratch directory under
# /tmp, removed at the end.
set -euo pipefail

cpu=12
rounds=9
runs=20
order=1
example=$(cd "$(dirname "$0")/../.." && pwd)/examples/water
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --example) example=$2; shift 2 ;;
    --order) order=$2; shift 2 ;;
    *) break ;;
  esac
done
if [[ $# -lt 2 ]]; then
  echo "usage: compare_small_runs.sh [--cpu C] [--rounds R] [--runs K] [--example DIR] [--order 1|2] BUILD_DIR PROGRAM..." >&2
  exit 2
fi
kit=$(realpath "$1")/bench/whole
shift
programs=()
for p in "$@"; do programs+=("$(realpath "$p")"); done
read -r results natoms _ <"$example/ARGS"

work=$(mktemp -d /tmp/compare-small-runs-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$example/mol.engrad" "$example/mol.hess" "$work/"
cd "$work"

# One checked run of each program: all must write the same bytes.
"${programs[0]}" "$results" "$natoms" "$order"
reference=$(sha256sum <"$results")
for p in "${programs[@]}"; do
  rm -f "$results"
  "$p" "$results" "$natoms" "$order"
  if [[ $(sha256sum <"$results") != "$reference" ]]; then
    echo "compare_small_runs: $p writes other bytes than ${programs[0]}" >&2
    exit 1
  fi
done
rm -f "$results"

# Entry 0 is exit_at_once; the programs follow.
names=("exit_at_once" "${programs[@]}")
count=${#names[@]}
declare -A times
for ((round = 0; round < rounds; ++round)); do
  for ((k = 0; k < count; ++k)); do
    i=$(((k + round) % count))
    for ((r = 0; r < runs; ++r)); do
      if ((i == 0)); then
        line=$(taskset -c "$cpu" "$kit/launch_timed" "$kit/exit_at_once")
      else
        line=$(taskset -c "$cpu" "$kit/launch_timed" --remove "$results" "${names[i]}" "$results" "$natoms" "$order")
      fi
      read -r seconds _ status <<<"$line"
      if [[ $status != 0 ]]; then
        echo "compare_small_runs: ${names[i]} ended with $status" >&2
        exit 1
      fi
      times[$i]+="$seconds "
    done
  done
done
rm -f "$results"

python3 - "$rounds" "$runs" "${names[@]}" <<PYEOF
import sys
rounds, runs = int(sys.argv[1]), int(sys.argv[2])
names = sys.argv[3:]
times = """$(for ((i = 0; i < count; ++i)); do echo "${times[$i]}"; done)""".splitlines()
data = [sorted(float(t) for t in line.split()) for line in times]
print(f"$(basename "$example"), order $order, {rounds} rounds of {runs} runs, cpu $cpu")
print(f"{'program':<48} {'fastest us':>10} {'median us':>10} {'/exit':>7} {'/first':>7}")
for i, name in enumerate(names):
    fastest, median = data[i][0], data[i][len(data[i]) // 2]
    first = data[1][0]
    print(f"{name[-48:]:<48} {fastest * 1e6:10.1f} {median * 1e6:10.1f} "
          f"{fastest / data[0][0]:7.3f} {fastest / first:7.3f}")
PYEOF
