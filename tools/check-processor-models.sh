#!/usr/bin/env bash
# Runs x86-64 programs of gradpack under qemu-x86_64 as processor models
# that lie on each side of every set of lane steps, and checks that each run
# ends with status 0 and writes the reference program's results file, byte
# for byte: a program never takes instructions the model lacks, and a
# program forced to a set the model lacks takes the plain steps.
#
# The models (default): qemu64 (no SSSE3), Westmere (SSSE3, no AVX), Haswell
# (AVX2 and a fast pext), EPYC-Rome (AVX2 and BMI2, pext in microcode: AMD
# family 17h) and EPYC-Milan (family 19h, a fast pext). With --chosen, a
# program that prints the name of the set of lane steps it chose runs under
# each model first and must print the set of the table below. The cases, on the value path alone (under the emulator a signal's
# response dies in the emulator's own unwinder, so no case ends by a signal):
# a Hessian of printed rows at order 2 and its gradient at order 1, 17-digit
# values, a row of another layout as the last of a block, and a gradient
# whose fixed-point layout one record breaks. Standard error is not
# compared: the emulator writes warnings there under some models.
#
# Usage: tools/check-processor-models.sh [--generator BIN] [--models "M..."] [--chosen REPORT] [--reference PROGRAM PROGRAM...]
#   --reference  the program whose results are the reference, run natively
#                (the plain build)
#   --generator  generate_inputs binary; default: compiled here from
#                bench/whole/generate_inputs.cpp with c++
#   --models     the qemu-x86_64 -cpu models, one argument (default above)
#   --chosen     the program that prints the set it chose (lane_choice_report
#                of a build with tests)
# Exits 1 when a run differs from the reference or a choice from the table;
# 2 on bad usage.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
usage_line() { sed -n 's/^# //; /^Usage:/p' "$0"; }
generator=""
reference=""
chosen=""
models="qemu64 Westmere Haswell EPYC-Rome EPYC-Milan"
programs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --generator | --reference | --models | --chosen)
      [ $# -ge 2 ] || { usage_line >&2; exit 2; }
      case "$1" in
        --generator) generator=$2 ;;
        --reference) reference=$2 ;;
        --models) models=$2 ;;
        --chosen) chosen=$2 ;;
      esac
      shift 2 ;;
    -h|--help) sed -n 's/^# \{0,1\}//; 2,/^Exits/p' "$0"; exit 0 ;;
    -*) echo "check-processor-models: unknown option $1" >&2; usage_line >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done
# The runs need a reference and programs; the choice alone needs neither.
if [ -n "$reference" ] && [ ${#programs[@]} -ne 0 ]; then
  :
elif [ -z "$chosen" ] || [ -n "$reference" ] || [ ${#programs[@]} -ne 0 ]; then
  usage_line >&2
  exit 2
fi

# The set each model's processor takes: the widest it has, of those that
# take pext only where pext is fast.
expected_choice() {
  case "$1" in
    qemu64) echo plain ;;
    Westmere) echo ssse3 ;;
    Haswell | EPYC-Milan) echo avx2_pext ;;
    EPYC-Rome) echo avx2 ;;
    *) echo "(no entry)" ;;
  esac
}
if [ -n "$chosen" ]; then
  wrong=0
  for model in $models; do
    expected=$(expected_choice "$model")
    got=$(qemu-x86_64 -cpu "$model" "$chosen" 2>/dev/null) || got="(status $?)"
    if [ "$got" != "$expected" ]; then
      echo "check-processor-models: under $model the choice is $got, not $expected" >&2
      wrong=$((wrong + 1))
    fi
  done
  [ "$wrong" -eq 0 ] || exit 1
  echo "check-processor-models: the choice under models $models as expected"
  [ ${#programs[@]} -ne 0 ] || exit 0
fi

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
reference=$(absolute "$reference")
for i in "${!programs[@]}"; do programs[$i]=$(absolute "${programs[$i]}"); done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$generator" ]; then
  generator=$work/generate_inputs
  c++ -std=c++20 -O2 -o "$generator" "$repo/bench/whole/generate_inputs.cpp"
fi

natoms=20
order=$((3 * natoms))
mkdir "$work/printed" "$work/digits17"
"$generator" "$work/printed" "$natoms" >/dev/null
"$generator" --digits17 "$work/digits17" "$natoms" >/dev/null
# The last row of the first block in another layout: its first value one
# digit longer, one blank shorter.
mkdir "$work/last-row"
cp "$work/printed/mol.engrad" "$work/last-row/"
awk -v order="$order" '
  /^\$hessian/ { marker = NR }
  marker && NR == marker + 2 + order {
    value = substr($0, 8, 19); sub(/^ /, "", value); sub(/E/, "0E", value)
    $0 = substr($0, 1, 7) value substr($0, 27)
  }
  { print }' "$work/printed/mol.hess" >"$work/last-row/mol.hess"
# The fifth gradient record written in another layout, the same value.
mkdir "$work/gradient-break"
awk '
  /^# gradient/ { start = NR + 1 }
  start && NR == start + 5 { $0 = sprintf("%21.10E", $1) }
  { print }' "$work/printed/mol.engrad" >"$work/gradient-break/mol.engrad"
cmp -s "$work/printed/mol.hess" "$work/last-row/mol.hess" && { echo "check-processor-models: the last row was not changed" >&2; exit 1; }
cmp -s "$work/printed/mol.engrad" "$work/gradient-break/mol.engrad" && { echo "check-processor-models: the gradient was not changed" >&2; exit 1; }

# Name, inputs, derivative order.
cases="printed-order1 printed 1
printed-order2 printed 2
digits17-order2 digits17 2
last-row-order2 last-row 2
gradient-break-order1 gradient-break 1"

# Runs one command on one case; leaves the status and the results file in $into.
run_case() {
  local inputs=$1 nderiv=$2 into=$3
  shift 3
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$work/$inputs"/mol.* "$work/run/"
  local status=0
  (cd "$work/run" && exec "$@" out.txt "$natoms" "$nderiv" >/dev/null 2>&1) || status=$?
  echo "$status" >"$into.status"
  if [ -f "$work/run/out.txt" ]; then mv "$work/run/out.txt" "$into.results"; else echo "(no results file)" >"$into.results"; fi
}

differences=0
runs=0
while read -r name inputs nderiv; do
  run_case "$inputs" "$nderiv" "$work/reference" "$reference"
  if [ "$(cat "$work/reference.status")" != 0 ]; then
    echo "check-processor-models: $name: the reference ends with status $(cat "$work/reference.status")" >&2
    exit 1
  fi
  for model in $models; do
    for program in "${programs[@]}"; do
      run_case "$inputs" "$nderiv" "$work/emulated" qemu-x86_64 -cpu "$model" "$program"
      runs=$((runs + 1))
      if [ "$(cat "$work/emulated.status")" != 0 ]; then
        echo "check-processor-models: $name: $program under $model: status $(cat "$work/emulated.status")" >&2
        differences=$((differences + 1))
      elif ! cmp -s "$work/reference.results" "$work/emulated.results"; then
        echo "check-processor-models: $name: $program under $model: results differ from $reference" >&2
        differences=$((differences + 1))
      fi
    done
  done
done <<<"$cases"

if [ "$differences" -ne 0 ]; then
  echo "check-processor-models: $differences of $runs runs differ" >&2
  exit 1
fi
echo "check-processor-models: $runs runs (${#programs[@]} programs, models $models) agree with $reference"
