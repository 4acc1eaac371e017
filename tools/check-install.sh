#!/usr/bin/env bash
# The checks read "test && pass || fail": pass only echoes, so it never falls
# through to fail.
# shellcheck disable=SC2015
#
# Installs a build with `cmake --install BUILD_DIR --prefix TEMPORARY` and
# checks what lands there:
#   - bin/gradpack; the results module in the folder the build's python3
#     imports modules from under its configured prefix (for /usr/local one
#     on that python3's own path); share/modulefiles/gradpack/VERSION;
#   - share/man/man1/gradpack.1.gz (or gradpack.1 where the build found no
#     gzip) and share/doc/gradpack/README.md, no CONTRIBUTING.md;
#   - the installed module, run by python3 as a module with that one folder
#     on PYTHONPATH, reads the example's expected results file and finds its
#     counts agreeing with the example's inputs (--check);
#   - where Environment Modules is installed: module use PREFIX/share/modulefiles
#     and module load gradpack give the program on PATH (run when it runs
#     here; the build may be for another machine), its page to man -w and
#     the module to python3, and module unload takes them away again.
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

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
build_python=$(sed -n 's/^GRADPACK_PYTHON:FILEPATH=//p' "$build_dir/CMakeCache.txt")
module_dir=$(cd "$prefix" && find . -name gradpack_results.py -printf '%h\n' | sed 's|^\./||')
[ -x "$prefix/bin/gradpack" ] && pass "bin/gradpack" || fail "no bin/gradpack"
[ -n "$module_dir" ] && [ "$(wc -l <<<"$module_dir")" -eq 1 ] && pass "the results module in $module_dir" ||
  fail "the results module lies in '$module_dir'"
if [ "$configured_prefix" = /usr/local ] && [ -x "$build_python" ]; then
  "$build_python" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "/usr/local/$module_dir" &&
    pass "$build_python imports /usr/local/$module_dir with no setting" ||
    fail "$build_python does not import /usr/local/$module_dir"
fi
modulefile=$prefix/share/modulefiles/gradpack/$version
[ -f "$modulefile" ] && pass "share/modulefiles/gradpack/$version" || fail "no share/modulefiles/gradpack/$version"
[ -f "$prefix/share/man/man1/gradpack.1.gz" ] || [ -f "$prefix/share/man/man1/gradpack.1" ] &&
  pass "share/man/man1/gradpack.1*" || fail "no manual page in share/man/man1"
[ -f "$prefix/share/doc/gradpack/README.md" ] && pass "share/doc/gradpack/README.md" ||
  fail "no share/doc/gradpack/README.md"
[ ! -e "$prefix/share/doc/gradpack/CONTRIBUTING.md" ] && pass "no CONTRIBUTING.md" || fail "CONTRIBUTING.md installed"
unexpected=$(cd "$prefix" && find . -type f | sort | grep -vxF -e ./bin/gradpack -e "./$module_dir/gradpack_results.py" \
  -e "./share/modulefiles/gradpack/$version" -e ./share/man/man1/gradpack.1.gz -e ./share/man/man1/gradpack.1 \
  -e ./share/doc/gradpack/README.md || true)
[ -z "$unexpected" ] && pass "nothing else installed" || fail "installed as well: $unexpected"

read -r -a arguments <"$example_dir/ARGS"
natoms=${arguments[1]}
order=${arguments[2]}
work=$prefix/work
mkdir "$work"
as_module=$(cd "$work" && PYTHONPATH="$prefix/$module_dir" "$python" -m gradpack_results "$example_dir/expected.out" "$natoms" "$order" 2>&1) &&
  [ "$(grep -c '^gradient ' <<<"$as_module")" -eq "$natoms" ] &&
  pass "PYTHONPATH=PREFIX/$module_dir python3 -m gradpack_results reads expected.out" ||
  fail "python3 -m gradpack_results: $(head -c 400 <<<"$as_module")"
checked=$(cd "$work" && PYTHONPATH="$prefix/$module_dir" "$python" -m gradpack_results --check "$example_dir" "$natoms" "$order" expected.out 2>&1) &&
  pass "--check: the example's counts agree" || fail "--check on $example_dir: $checked"

# The module file, as a user of Environment Modules loads it.
if [ -f /usr/share/modules/init/bash ] && [ -f "$modulefile" ]; then
  runs_here=false
  [ "$("$prefix/bin/gradpack" --version 2>/dev/null)" = "gradpack $version" ] && runs_here=true
  loaded=$(cd "$work" && env -u PYTHONPATH -u MANPATH bash -c '
    source /usr/share/modules/init/bash
    module use "$1/share/modulefiles" && module load gradpack || exit 1
    echo "path $(command -v gradpack)"
    if [ "$2" = true ]; then echo "version $(gradpack --version)"; fi
    echo "page $(man -w gradpack 2>&1)"
    echo "module $("$3" -c "import gradpack_results; print(gradpack_results.__file__)" 2>&1)"
    module unload gradpack
    echo "unloaded ${PYTHONPATH-}|${MANPATH-}|$(command -v gradpack || true)"' _ "$prefix" "$runs_here" "$python" 2>&1)
  grep -qxF "path $prefix/bin/gradpack" <<<"$loaded" && pass "module load gradpack: gradpack on PATH" ||
    fail "module load gradpack: $(head -c 600 <<<"$loaded")"
  ! $runs_here || { grep -qxF "version gradpack $version" <<<"$loaded" && pass "module load gradpack: gradpack --version" ||
    fail "module load gradpack: gradpack --version: $(grep '^version' <<<"$loaded")"; }
  grep -qE "^page $prefix/share/man/man1/gradpack\.1(\.gz)?$" <<<"$loaded" && pass "module load gradpack: man -w gradpack" ||
    fail "module load gradpack: man -w gradpack: $(grep -A2 '^page' <<<"$loaded")"
  grep -qxF "module $prefix/$module_dir/gradpack_results.py" <<<"$loaded" && pass "module load gradpack: import gradpack_results" ||
    fail "module load gradpack: import: $(grep -A3 '^module' <<<"$loaded")"
  grep -qxF "unloaded ||" <<<"$loaded" && pass "module unload gradpack takes it all away" ||
    fail "module unload gradpack: $(grep '^unloaded' <<<"$loaded")"
else
  echo "check-install: the module file is not loaded here: no Environment Modules (environment-modules)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "check-install: $build_dir installs the program, the results module, the module file, the page and the README"
