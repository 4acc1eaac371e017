#!/usr/bin/env bash
# The checks read "test && pass || fail": pass only echoes, so it never falls
# through to fail.
# shellcheck disable=SC2015
#
# Installs a build with `cmake --install BUILD_DIR --prefix TEMPORARY` and
# checks what lands there:
#   - bin/gradpack, and beside it bin/gradpack_results.py, executable;
#   - share/man/man1/gradpack.1.gz (or gradpack.1 where the build found no
#     gzip) and share/doc/gradpack/README.md, no CONTRIBUTING.md;
#   - the installed module, run by python3 as a script and as a module
#     (PYTHONPATH=PREFIX/bin), reads the example's expected results file and
#     finds its counts agreeing with the example's inputs (--check).
# The installed program is not run (the build may be for another machine).
#
# Usage: tools/check-install.sh [--example DIR] [--python PYTHON] BUILD_DIR
#   BUILD_DIR  a configured and built build folder (build/program, ...)
#   --example  example directory (default examples/water: ARGS, expected.out)
#   --python   the python3 that runs the module (default python3)
# Exits 0 when all holds, 1 on any mismatch, 2 on a bad call.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
example_dir="$repo/examples/water"
python=python3
build_dir=""
usage() {
  sed -n 's/^# \{0,1\}//; /^Usage:/,/^Exits/p' "$0"
}
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --example) [ $# -ge 2 ] || { usage >&2; exit 2; }; example_dir=$2; shift 2 ;;
    --python) [ $# -ge 2 ] || { usage >&2; exit 2; }; python=$2; shift 2 ;;
    -*) echo "check-install: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) [ -z "$build_dir" ] || { usage >&2; exit 2; }; build_dir=$1; shift ;;
  esac
done
[ -n "$build_dir" ] || { usage >&2; exit 2; }
[ -f "$build_dir/cmake_install.cmake" ] || { echo "check-install: $build_dir is no configured build folder" >&2; exit 2; }

prefix=$(mktemp -d "${TMPDIR:-/tmp}/gradpack-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
failures=0
pass() { echo "check-install: ok: $*"; }
fail() { echo "check-install: FAILED: $*" >&2; failures=$((failures + 1)); }

# The install's own manifest is written into the build folder; keep the one
# that was there.
manifest="$build_dir/install_manifest.txt"
kept=""
if [ -f "$manifest" ]; then kept=$(cat "$manifest"); fi
cmake --install "$build_dir" --prefix "$prefix" >"$prefix.log" 2>&1 && pass "cmake --install $build_dir" ||
  fail "cmake --install $build_dir: $(tail -n 5 "$prefix.log")"
if [ -n "$kept" ]; then printf '%s\n' "$kept" >"$manifest"; else rm -f "$manifest"; fi
rm -f "$prefix.log"

[ -x "$prefix/bin/gradpack" ] && pass "bin/gradpack" || fail "no bin/gradpack"
[ -x "$prefix/bin/gradpack_results.py" ] && pass "bin/gradpack_results.py, executable" ||
  fail "no executable bin/gradpack_results.py"
[ -f "$prefix/share/man/man1/gradpack.1.gz" ] || [ -f "$prefix/share/man/man1/gradpack.1" ] &&
  pass "share/man/man1/gradpack.1*" || fail "no manual page in share/man/man1"
[ -f "$prefix/share/doc/gradpack/README.md" ] && pass "share/doc/gradpack/README.md" ||
  fail "no share/doc/gradpack/README.md"
[ ! -e "$prefix/share/doc/gradpack/CONTRIBUTING.md" ] && pass "no CONTRIBUTING.md" || fail "CONTRIBUTING.md installed"
unexpected=$(cd "$prefix" && find . -type f | sort | grep -vxE '\./bin/gradpack|\./bin/gradpack_results\.py|\./share/man/man1/gradpack\.1(\.gz)?|\./share/doc/gradpack/README\.md' || true)
[ -z "$unexpected" ] && pass "nothing else installed" || fail "installed as well: $unexpected"

read -r -a arguments <"$example_dir/ARGS"
natoms=${arguments[1]}
order=${arguments[2]}
work=$prefix/work
mkdir "$work"
as_script=$(cd "$work" && env -u PYTHONPATH "$python" "$prefix/bin/gradpack_results.py" "$example_dir/expected.out" "$natoms" "$order" 2>&1) &&
  [ "$(grep -c '^gradient ' <<<"$as_script")" -eq "$natoms" ] && pass "bin/gradpack_results.py reads expected.out as a script" ||
  fail "bin/gradpack_results.py as a script: $(head -c 400 <<<"$as_script")"
as_module=$(cd "$work" && PYTHONPATH="$prefix/bin" "$python" -m gradpack_results "$example_dir/expected.out" "$natoms" "$order" 2>&1) &&
  [ "$as_module" = "$as_script" ] && pass "PYTHONPATH=PREFIX/bin python3 -m gradpack_results gives the same lines" ||
  fail "python3 -m gradpack_results: $(head -c 400 <<<"$as_module")"
checked=$(cd "$work" && PYTHONPATH="$prefix/bin" "$python" -m gradpack_results --check "$example_dir" "$natoms" "$order" expected.out 2>&1) &&
  pass "--check: the example's counts agree" || fail "--check on $example_dir: $checked"

[ "$failures" -eq 0 ] || exit 1
echo "check-install: $build_dir installs the program, the results module beside it, the page and the README"
