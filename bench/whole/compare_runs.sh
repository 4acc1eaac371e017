#!/usr/bin/env bash
# Times whole runs of several converter builds side by side with the I/O
# floor, on one pinned processor, in interleaved rounds (each round takes the
# programs in a turned order), every run started by launch_timed, the results
# file removed before each run. Prints each program's fastest and median run,
# its peak RSS, the fastest run's ratio to the first program's and to the
# floor's, and the medians of the per-round ratios to the same two.
#
#   compare_runs.sh [--cpu C] [--rounds R] [--digits17] [--order 1|2] BUILD_DIR N PROGRAM...
#
# BUILD_DIR is a bench build (it holds generate_inputs, io_floor and
# launch_timed). The inputs are generated once into a scratch directory under
# /tmp and removed at the end.
set -euo pipefail

cpu=14
rounds=9
flavour=()
order=2
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cpu) cpu=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --digits17) flavour=(--digits17); shift ;;
    --order) order=$2; shift 2 ;;
    *) break ;;
  esac
done
if [[ $# -lt 3 ]]; then
  echo "usage: compare_runs.sh [--cpu C] [--rounds R] [--digits17] [--order 1|2] BUILD_DIR N PROGRAM..." >&2
  exit 2
fi
build=$(realpath "$1")
natoms=$2
shift 2
programs=()
for p in "$@"; do programs+=("$(realpath "$p")"); done

kit=$build/bench/whole
work=$(mktemp -d /tmp/compare-runs-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$kit/generate_inputs" "${flavour[@]}" "$work" "$natoms" >/dev/null
sync
cd "$work"

# The output size, and one checked run of each program: all must agree.
"${programs[0]}" out "$natoms" "$order"
bytes=$(stat -c %s out)
reference=$(sha256sum <out)
for p in "${programs[@]}"; do
  rm -f out
  "$p" out "$natoms" "$order"
  if [[ $(sha256sum <out) != "$reference" ]]; then
    echo "compare_runs: $p writes other bytes than ${programs[0]}" >&2
    exit 1
  fi
done
rm -f out

# Entry 0 is the floor; the programs follow.
names=("io floor" "${programs[@]}")
declare -A times rss
count=${#names[@]}
for ((round = 0; round < rounds; ++round)); do
  for ((k = 0; k < count; ++k)); do
    i=$(((k + round) % count))
    if ((i == 0)); then
      line=$(taskset -c "$cpu" "$kit/launch_timed" --remove out "$kit/io_floor" out "$bytes")
    else
      line=$(taskset -c "$cpu" "$kit/launch_timed" --remove out "${names[i]}" out "$natoms" "$order")
    fi
    read -r seconds kib status <<<"$line"
    if [[ $status != 0 ]]; then
      echo "compare_runs: ${names[i]} ended with $status" >&2
      exit 1
    fi
    times[$i]+="$seconds "
    rss[$i]=$kib
  done
done
rm -f out

m=$((3 * natoms))
python3 - "$rounds" "$m" "$bytes" "${names[@]}" <<EOF
import sys
rounds, m, out_bytes = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
names = sys.argv[4:]
times = """$(for ((i = 0; i < count; ++i)); do echo "${times[$i]}"; done)""".splitlines()
rss = """$(for ((i = 0; i < count; ++i)); do echo "${rss[$i]}"; done)""".splitlines()
by_round = [[float(t) for t in line.split()] for line in times]
runs = [sorted(line) for line in by_round]

def median_ratio(i, j):
    ratios = sorted(a / b for a, b in zip(by_round[i], by_round[j]))
    return ratios[len(ratios) // 2]

print(f"N = {m // 3}, order $order, {rounds} rounds, {out_bytes} output bytes, cpu $cpu")
print("/first, /floor: fastest run over fastest run; r/first, r/floor: median of the per-round ratios")
print(f"{'program':<48} {'fastest s':>10} {'median s':>10} {'/first':>7} {'/floor':>7} "
      f"{'r/first':>7} {'r/floor':>7} {'ns/out B':>9} {'RSS/M^2*8':>10}")
for i, name in enumerate(names):
    fastest, median = runs[i][0], runs[i][len(runs[i]) // 2]
    first = runs[1][0]
    print(f"{name[-48:]:<48} {fastest:10.4f} {median:10.4f} {fastest / first:7.3f} "
          f"{fastest / runs[0][0]:7.3f} {median_ratio(i, 1):7.3f} {median_ratio(i, 0):7.3f} "
          f"{fastest / out_bytes * 1e9:9.3f} {int(rss[i]) * 1024 / (m * m * 8):10.3f}")
EOF
