#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 30) over a working copy of its seed corpus. Exits non-zero on any finding.
#   tools/run-fuzzers.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
shift || true

CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRADPACK_FUZZ=ON -DGRADPACK_TESTS=OFF >/dev/null
cmake --build build/fuzz

# The targets the build defines (every fuzz/*_fuzz.cpp), or those asked for.
mapfile -t known < build/fuzz/fuzz/targets.txt
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")
for target in "${targets[@]}"; do
  printf '%s\n' "${known[@]}" | grep -qxF -- "$target" || { echo "no fuzz target $target (known: ${known[*]})" >&2; exit 2; }
done

# The harnesses' scratch directories stay in the build folder, also when a
# finding ends a target before it can remove its own.
export TMPDIR=$root/build/fuzz/tmp
mkdir -p "$TMPDIR"

for target in "${targets[@]}"; do
  # Absolute paths: the harness works in a scratch directory of its own.
  corpus=$root/build/fuzz/corpus/$target
  mkdir -p "$corpus" build/fuzz/findings
  echo "== $target for ${seconds}s"
  build/fuzz/fuzz/$target -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
    -timeout=10 -close_fd_mask=2 -artifact_prefix="$root/build/fuzz/findings/$target-" -print_final_stats=1 \
    "$corpus" "$root/fuzz/seeds/$target" 2>&1 | grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|.*ERROR|.*deadly)' || true
  if ls build/fuzz/findings/$target-* >/dev/null 2>&1; then
    echo "findings for $target:"; ls build/fuzz/findings/$target-*
    exit 1
  fi
done
