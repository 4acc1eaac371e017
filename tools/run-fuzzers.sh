#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 30) over a working copy of its seed corpus, JOBS targets at a time (default
# 1; each target has one processor to itself when JOBS is at most the number
# of processors). Exits non-zero on any finding.
#
# Usage: tools/run-fuzzers.sh [--jobs JOBS] [SECONDS [TARGET...]]
#   JOBS     how many targets run at a time, a whole number (default 1)
#   SECONDS  how long each target runs, a whole number (default 30)
#   TARGET   a target of fuzz/ (NAME_fuzz for fuzz/NAME_fuzz.cpp); default all
# Exits 2 on a bad call, before anything is built.
set -euo pipefail
usage() { sed -n 's/^# //; /^Usage:/p' "$0"; }
jobs=1
if [ "${1:-}" = --jobs ]; then
  [ $# -ge 2 ] || { echo "run-fuzzers: --jobs needs a number" >&2; usage >&2; exit 2; }
  jobs=$2
  shift 2
  [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "run-fuzzers: JOBS must be a whole number from 1, not '$jobs'" >&2; usage >&2; exit 2; }
fi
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

# One target's run; its report goes to build/fuzz/logs/TARGET.log.
fuzz_one() {
  local target=$1
  # Absolute paths: the harness works in a scratch directory of its own.
  local corpus=$root/build/fuzz/corpus/$target
  mkdir -p "$corpus"
  build/fuzz/fuzz/$target -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
    -timeout=10 -close_fd_mask=2 -artifact_prefix="$root/build/fuzz/findings/$target-" -print_final_stats=1 \
    "$corpus" "$root/fuzz/seeds/$target" 2>&1 | grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|.*ERROR|.*deadly)' \
    >"build/fuzz/logs/$target.log" || true
}

mkdir -p build/fuzz/findings build/fuzz/logs
running=0
for target in "${targets[@]}"; do
  echo "== $target for ${seconds}s"
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

found=0
for target in "${targets[@]}"; do
  echo "== $target"
  cat "build/fuzz/logs/$target.log"
  if ls build/fuzz/findings/$target-* >/dev/null 2>&1; then
    echo "findings for $target:"; ls build/fuzz/findings/$target-*
    found=1
  fi
done
exit "$found"
