#!/usr/bin/env bash
# Converts a shipped example and checks the result: copies the example's
# mol.engrad and mol.hess into the work folder, runs COMMAND there with the
# arguments on the first line of the example's ARGS, and checks that it exits
# 0, writes nothing on standard output or standard error, and leaves a
# results file equal byte for byte to the example's expected.out.
#
# Usage: tools/run-example.sh [--example DIR] [--work DIR] [--show] COMMAND...
#   COMMAND    the program, after any words that start it (an emulator,
#              chroot ROOT); it runs in the work folder
#   --example  the example directory (default examples/water)
#   --work     the work folder, made when missing; its results file is
#              removed first (default: a temporary folder, removed at the end)
#   --show     print the command and the results file it wrote
# Exits 0 when all holds, 1 on any mismatch (each said on standard error),
# 2 on a bad call.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
example_dir="$repo/examples/water"
work=""
show=false
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0"; exit 0 ;;
    --example | --work) [ $# -ge 2 ] || { sed -n 's/^# //; /^Usage:/p' "$0" >&2; exit 2; }
      if [ "$1" = --example ]; then example_dir=$2; else work=$2; fi; shift 2 ;;
    --show) show=true; shift ;;
    --) shift; break ;;
    -*) echo "run-example: unknown option $1" >&2; sed -n 's/^# //; /^Usage:/p' "$0" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { sed -n 's/^# \{0,1\}//; /^Usage:/p' "$0" >&2; exit 2; }
for f in mol.engrad mol.hess ARGS expected.out; do
  [ -f "$example_dir/$f" ] || { echo "run-example: $example_dir/$f missing" >&2; exit 2; }
done
read -r -a arguments <"$example_dir/ARGS" || true
[ ${#arguments[@]} -ge 1 ] || { echo "run-example: $example_dir/ARGS holds no arguments" >&2; exit 2; }
results_name=${arguments[0]}
# The command runs in the work folder: words of it that name files here are
# made absolute.
command=()
for word in "$@"; do
  case "$word" in /*) ;; *) [ ! -e "$word" ] || word="$PWD/$word" ;; esac
  command+=("$word")
done

captures=$(mktemp -d)
cleanup() { rm -rf "$captures"; }
if [ -z "$work" ]; then
  work=$(mktemp -d)
  cleanup() { rm -rf "$captures" "$work"; }
fi
trap cleanup EXIT
mkdir -p "$work"
cp "$example_dir/mol.engrad" "$example_dir/mol.hess" "$work/"
rm -f "$work/$results_name"

failures=0
fail() { echo "run-example: FAIL: $*" >&2; failures=$((failures + 1)); }

status=0
(cd "$work" && "${command[@]}" "${arguments[@]}" >"$captures/out" 2>"$captures/err") || status=$?
if $show; then
  echo "gradpack ${arguments[*]} in $work wrote $results_name:"
  cat "$work/$results_name" 2>/dev/null || true
fi
[ "$status" -eq 0 ] || fail "${command[*]} ${arguments[*]} ended with status $status: $(head -c 400 "$captures/err")"
[ ! -s "$captures/out" ] || fail "standard output not empty: $(head -c 400 "$captures/out")"
[ ! -s "$captures/err" ] || fail "standard error not empty: $(head -c 400 "$captures/err")"
if [ ! -f "$work/$results_name" ]; then
  fail "no $results_name written"
elif ! cmp "$work/$results_name" "$example_dir/expected.out"; then
  fail "$results_name differs from $example_dir/expected.out"
fi

[ "$failures" -eq 0 ] || exit 1
echo "run-example: $results_name matches $example_dir/expected.out"
