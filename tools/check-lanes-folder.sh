#!/usr/bin/env bash
# Checks the rule of src/lanes/, the instruction-set code: everything built
# for a set's target stands in that folder, inside a set's region.
#   - Outside src/lanes/ (src/, tests/, fuzz/, bench/), a file includes of
#     that folder only its public headers, lanes/lane_steps.h and
#     lanes/byte_words.h, and opens no target region (no target pragma or
#     attribute); no file of the product outside it includes a header of
#     instruction intrinsics.
#   - Inside it, only target_region.h and set_region.h name a target; the
#     lane operations (ops/) and kernels (kernels/) are included only by
#     set_region.h and by each other; set_region.h only by the sets' files
#     (sets/NAME.cpp).
#
# Usage: tools/check-lanes-folder.sh [SOURCE_DIR]
#   SOURCE_DIR  the top of the sources (default: this script's checkout)
# Exits 1, naming each file and line, when a file breaks the rule; 2 on bad usage.
set -euo pipefail

usage_line() { sed -n 's/^# //; /^Usage:/p' "$0"; }
top=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n 's/^# \{0,1\}//; 2,/^Exits/p' "$0"; exit 0 ;;
    -*) echo "check-lanes-folder: unknown option $1" >&2; usage_line >&2; exit 2 ;;
    *) [ -z "$top" ] || { usage_line >&2; exit 2; }; top=$1; shift ;;
  esac
done
[ -n "$top" ] || top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ -d src/lanes ] || { echo "check-lanes-folder: no src/lanes in $top" >&2; exit 1; }

broken=0
# Prints each matching line as FILE:LINE: TEXT and counts it as a breach.
breach() {
  local why=$1
  shift
  local found
  found=$(grep -n -E "$@" || true)
  if [ -n "$found" ]; then
    echo "$found" | sed "s|^|check-lanes-folder: $why: |" >&2
    broken=$((broken + $(echo "$found" | wc -l)))
  fi
}

target_pattern='#[[:space:]]*pragma[[:space:]]+(GCC[[:space:]]+target|clang[[:space:]]+attribute)|_Pragma[[:space:]]*\([[:space:]]*"(GCC[[:space:]]+target|clang[[:space:]]+attribute)|(__attribute__[[:space:]]*\(\(|gnu::)[^;{]*\b(__)?target(_clones)?(__)?\b|GRADPACK_TARGET_BEGIN'
intrinsics_pattern='#[[:space:]]*include[[:space:]]*<[a-z0-9]*intrin\.h>'

mapfile -t outside < <(find src tests fuzz bench -path src/lanes -prune -o -type f \
  \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name '*.c' \) -print | sort)
mapfile -t inside < <(find src/lanes -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort)

if [ ${#outside[@]} -gt 0 ]; then
  found=$(grep -n -H -E '#[[:space:]]*include[[:space:]]*"lanes/' "${outside[@]}" |
    grep -v -E '#[[:space:]]*include[[:space:]]*"lanes/(lane_steps|byte_words)\.h"' || true)
  if [ -n "$found" ]; then
    echo "$found" | sed "s|^|check-lanes-folder: outside src/lanes, a header of it that is not public: |" >&2
    broken=$((broken + $(echo "$found" | wc -l)))
  fi
  breach "outside src/lanes, a target region" -H "$target_pattern" "${outside[@]}"
fi
# The product's instructions beyond plain C++ stand in src/lanes alone (the
# tests may set the processor's modes).
mapfile -t outside_product < <(printf '%s\n' "${outside[@]}" | grep '^src/' || true)
if [ ${#outside_product[@]} -gt 0 ]; then
  breach "outside src/lanes, instruction intrinsics in the product" -H "$intrinsics_pattern" \
    "${outside_product[@]}"
fi

for file in "${inside[@]}"; do
  case "$file" in
    src/lanes/target_region.h | src/lanes/set_region.h) ;;
    *) breach "a target named outside the region headers" -H "$target_pattern" "$file" ;;
  esac
  case "$file" in
    src/lanes/set_region.h | src/lanes/ops/* | src/lanes/kernels/*) ;;
    *) breach "a lane operation or kernel included outside a set's region" -H \
         '#[[:space:]]*include[[:space:]]*"lanes/(ops|kernels)/' "$file" ;;
  esac
  case "$file" in
    src/lanes/sets/*.cpp) ;;
    *) breach "set_region.h included by a file that is not a set's" -H \
         '#[[:space:]]*include[[:space:]]*"lanes/set_region\.h"' "$file" ;;
  esac
done

if [ "$broken" -ne 0 ]; then
  echo "check-lanes-folder: the instruction-set code leaves src/lanes (above)" >&2
  exit 1
fi
echo "check-lanes-folder: ${#outside[@]} files outside src/lanes and ${#inside[@]} inside keep its rule"
