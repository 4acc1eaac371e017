#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/, fuzz/ and bench/ is formatted as
# the repository's .clang-format says (clang-format 14, Debian's): every file
# the build compiles or includes, committed or not yet. With --fix, formats
# them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
  echo "check-format: ${#files[@]} files as .clang-format says"
fi
