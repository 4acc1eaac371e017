#!/usr/bin/env bash
# Runs several builds of gradpack on the same cases and checks that they
# agree byte for byte: the results file, standard error up to and including
# the diagnostic line (the call-stack listing after it shows addresses that
# differ from build to build), standard output and the exit status.
#
# The cases: input pairs of the benchmark generator (sizes 10 and 100, both
# flavours) converted with derivative order 1 and 2, and again without
# mol.hess, with mol.engrad and with mol.hess cut short; and every shipped example
# (examples/*/ARGS), as it is and without mol.engrad.
#
# Usage: tools/compare-builds.sh [--generator BIN] [COMMAND...]
#   COMMAND     how to start one build, as one argument: the binary, or an
#               emulator's command line ending with the binary. Default: the
#               regular, static and aarch64 builds of build/release,
#               build/static and build/aarch64 (the last under qemu-aarch64).
#   --generator generate_inputs binary; default: compiled here from
#               bench/whole/generate_inputs.cpp with c++.
# Every case runs in one fresh directory of the same name for every build.
# Exits 1 when any build differs from the first.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
generator=""
commands=()
while [ $# -gt 0 ]; do
  case "$1" in
    --generator) [ $# -ge 2 ] || { sed -n 's/^# //; /^Usage:/p' "$0" >&2; exit 2; }; generator=$2; shift 2 ;;
    -h|--help) sed -n 's/^# \{0,1\}//; /^Usage:/,/^Exits/p' "$0"; exit 0 ;;
    -*) echo "compare-builds: unknown option $1" >&2; sed -n 's/^# //; /^Usage:/p' "$0" >&2; exit 2 ;;
    *) commands+=("$1"); shift ;;
  esac
done
if [ ${#commands[@]} -eq 0 ]; then
  commands=("$repo/build/release/gradpack" "$repo/build/static/gradpack"
            "qemu-aarch64 -L /usr/aarch64-linux-gnu $repo/build/aarch64/gradpack")
fi

# The runs start in folders of their own: words of a command that name
# files are made absolute.
for i in "${!commands[@]}"; do
  words=()
  for word in ${commands[$i]}; do
    if [ -e "$word" ]; then word="$(cd "$(dirname "$word")" && pwd)/$(basename "$word")"; fi
    words+=("$word")
  done
  commands[$i]="${words[*]}"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "$generator" ]; then
  generator=$work/generate_inputs
  c++ -std=c++20 -O2 -o "$generator" "$repo/bench/whole/generate_inputs.cpp"
fi

# One line per case: the name, the folder with its inputs, the inputs to
# leave out or cut, and the arguments.
cases=$work/cases
mkdir "$work/inputs"
: >"$cases"
for natoms in 10 100; do
  for flavour in plain digits17; do
    inputs=$work/inputs/$flavour-$natoms
    mkdir "$inputs"
    if [ "$flavour" = digits17 ]; then
      "$generator" --digits17 "$inputs" "$natoms" >/dev/null
    else
      "$generator" "$inputs" "$natoms" >/dev/null
    fi
    for nderiv in 1 2; do
      echo "$flavour-$natoms-order$nderiv $inputs - out.txt $natoms $nderiv" >>"$cases"
    done
    echo "$flavour-$natoms-no-hess $inputs no-hess out.txt $natoms 2" >>"$cases"
    echo "$flavour-$natoms-short-engrad $inputs short-engrad out.txt $natoms 2" >>"$cases"
    echo "$flavour-$natoms-short-hess $inputs short-hess out.txt $natoms 2" >>"$cases"
  done
done
for example in "$repo"/examples/*/; do
  example=${example%/}
  [ -f "$example/ARGS" ] || continue
  read -r -a arguments <"$example/ARGS"
  echo "$(basename "$example") $example - ${arguments[*]}" >>"$cases"
  echo "$(basename "$example")-no-engrad $example no-engrad ${arguments[*]}" >>"$cases"
done

# Runs one build on one case; leaves the results file, standard output,
# standard error up to the diagnostic line, and the exit status in $into.
run_case() {
  local command=$1 inputs=$2 change=$3 into=$4
  shift 4
  local dir=$work/run
  rm -rf "$dir"
  mkdir "$dir"
  cp "$inputs/mol.engrad" "$dir/"
  [ ! -f "$inputs/mol.hess" ] || cp "$inputs/mol.hess" "$dir/"
  case "$change" in
    no-hess) rm -f "$dir/mol.hess" ;;
    no-engrad) rm -f "$dir/mol.engrad" ;;
    # Half the gradient's lines; half the Hessian's.
    short-engrad) head -n "$((11 + 3 * $2 / 2))" "$inputs/mol.engrad" >"$dir/mol.engrad" ;;
    short-hess) head -n "$(($(wc -l <"$inputs/mol.hess") / 2))" "$inputs/mol.hess" >"$dir/mol.hess" ;;
  esac
  local status=0
  # shellcheck disable=SC2086  # the command is split into its words on purpose
  (cd "$dir" && exec $command "$@" >"$into.out" 2>"$into.err") || status=$?
  echo "$status" >"$into.status"
  # Up to and including the first line that begins "gradpack: severe" or
  # "gradpack: error".
  sed -n '/^gradpack: \(severe\|error\) (/{p;q};p' "$into.err" >"$into.diagnostic"
  if [ -f "$dir/$1" ]; then cp "$dir/$1" "$into.results"; else echo "(no results file)" >"$into.results"; fi
}

differences=0
count=0
while read -r name inputs change arguments; do
  read -r -a arguments <<<"$arguments"
  count=$((count + 1))
  index=0
  for command in "${commands[@]}"; do
    run_case "$command" "$inputs" "$change" "$work/$index" "${arguments[@]}"
    if [ "$index" -gt 0 ]; then
      for part in results out diagnostic status; do
        if ! cmp -s "$work/0.$part" "$work/$index.$part"; then
          echo "compare-builds: $name: $part of [$command] differs from [${commands[0]}]" >&2
          differences=$((differences + 1))
        fi
      done
    fi
    index=$((index + 1))
  done
  printf 'compare-builds: %-28s status %s, %s results bytes, diagnostic: %s\n' "$name" \
    "$(cat "$work/0.status")" "$(wc -c <"$work/0.results")" \
    "$(if [ -s "$work/0.diagnostic" ]; then tail -n 1 "$work/0.diagnostic"; else echo none; fi)"
done <"$cases"

if [ "$differences" -ne 0 ]; then
  echo "compare-builds: $differences differences in $count cases" >&2
  exit 1
fi
echo "compare-builds: ${#commands[@]} builds agree on all $count cases"
