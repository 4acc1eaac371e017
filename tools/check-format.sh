#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/, fuzz/ and bench/ is formatted as
# the repository's .clang-format says (clang-format 14, Debian's): every file
# the build compiles or includes, committed or not yet. With --fix, formats
# them in place instead.
#
# Usage: tools/check-format.sh [--fix]
set -euo pipefail
case "${1:-}" in
  "" | --fix) [ $# -le 1 ] || { sed -n 's/^# //; /^Usage:/p' "$0" >&2; exit 2; } ;;
  -h | --help) sed -n '2,/^set /{/^set /d; s/^# \{0,1\}//p}' "$0"; exit 0 ;;
  *) echo "check-format: unknown argument $1" >&2; sed -n 's/^# //; /^Usage:/p' "$0" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

mapfile -t files < <(find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
  echo "check-format: ${#files[@]} files as .clang-format says"
fi
