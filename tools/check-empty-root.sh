#!/usr/bin/env bash
# Runs a statically linked gradpack in an empty root file system: a folder
# that holds nothing but the binary and the example's two input files, entered
# with chroot, so no library, loader or configuration of this system can help.
#   - the example's conversion exits 0, writes nothing on standard output or
#     standard error, and leaves a results file equal byte for byte to
#     expected.out;
#   - without mol.hess the run fails with status 29: the OS error line, the
#     diagnostic line naming /mol.hess, and a listing whose every row lies in
#     the program.
#
# Usage: tools/check-empty-root.sh [--example DIR] BINARY
# Needs root (chroot). Exits 77 when it cannot enter a root of its own, 1 on
# any mismatch.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
example_dir="$repo/examples/water"
binary=""
usage() { sed -n 's/^# \{0,1\}//; /^Usage:/p' "$0"; }
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) sed -n '2,/^$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --example) [ $# -ge 2 ] || { usage >&2; exit 2; }; example_dir=$2; shift 2 ;;
    -*) echo "check-empty-root: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) [ -z "$binary" ] || { usage >&2; exit 2; }; binary=$1; shift ;;
  esac
done
[ -n "$binary" ] || { usage >&2; exit 2; }

if [ "$(id -u)" -ne 0 ] || ! command -v chroot >/dev/null; then
  echo "check-empty-root: skipped: chroot needs root" >&2
  exit 77
fi

root=$(mktemp -d)
trap 'rm -rf "$root" "$root.out" "$root.err"' EXIT
cp "$binary" "$root/gradpack"
read -r -a arguments < "$example_dir/ARGS"
results_name=${arguments[0]}

failures=0
fail() { echo "check-empty-root: FAIL: $*" >&2; failures=$((failures + 1)); }

bash "$repo/tools/run-example.sh" --example "$example_dir" --work "$root" chroot "$root" /gradpack >/dev/null ||
  fail "the example in an empty root"

rm -f "$root/mol.hess" "$root/$results_name"
status=0
(cd "$root" && chroot "$root" /gradpack "${arguments[@]}" >"$root.out" 2>"$root.err") || status=$?
[ "$status" -eq 29 ] || fail "without mol.hess: status $status, not 29"
os_error=$(sed -n 1p "$root.err")
[ "$os_error" = "gradpack: No such file or directory" ] || fail "without mol.hess: OS error line [$os_error]"
diagnostic=$(sed -n 2p "$root.err")
[ "$diagnostic" = "gradpack: severe (29): file not found, unit 10, file /mol.hess" ] ||
  fail "without mol.hess: diagnostic [$diagnostic]"
header=$(sed -n 3p "$root.err")
[ "$header" = "Image              PC                Routine            Line        Source             " ] ||
  fail "without mol.hess: listing header [$header]"
rows=$(tail -n +4 "$root.err")
[ -n "$rows" ] || fail "without mol.hess: no listing rows"
if grep -Ev '^gradpack {11}[0-9A-F]{16}  Unknown {12}   Unknown  Unknown$' <<<"$rows"; then
  fail "without mol.hess: rows outside the program or named"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "check-empty-root: $binary converts $example_dir in an empty root and reports its failure there"
