#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 30) over a working copy of its seed corpus. Exits non-zero on any finding.
#
# Usage: tools/run-fuzzers.sh [SECONDS [TARGET...]]
#   SECONDS  how long each target runs, a whole number (default 30)
#   TARGET   a target of fuzz/ (NAME_fuzz for fuzz/NAME_fuzz.cpp); default all
# Exits 2 on a bad call, before anything is built.
set -euo pipefail
usage() { sed -n 's/^# //; /^Usage:/p' "$0"; }
for argument in "$@"; do
  case "$argument" in
    -h | --help) sed -n '2,/^set /{/^set /d; s/^# \{0,1\}//p}' "$0"; exit 0 ;;
    -*) echo "run-fuzzers: unknown option $argument" >&2; usage >&2; exit 2 ;;
  esac
done
seconds=${1:-30}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "run-fuzzers: SECONDS must be a whole number, not '$seconds'" >&2; usage >&2; exit 2; }
shift || true
cd "$(dirname "$0")/.."
root=$PWD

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
