#!/usr/bin/env bash
# The checks read "test && pass || fail": pass only echoes, so it never falls
# through to fail.
# shellcheck disable=SC2015
#
# Builds the Debian package of gradpack, installs it, and checks the installed
# program and manual page:
#   - the installed /usr/bin/gradpack converts a copy of an example directory
#     (default examples/water: mol.engrad, mol.hess, ARGS, expected.out) with
#     the arguments on the first line of ARGS, exits 0, writes nothing on
#     standard output or standard error, and leaves a results file equal byte
#     for byte to expected.out;
#   - the same run without mol.engrad fails with status 29 and its diagnostic;
#   - the documents are the user's README; the results module lies in
#     /usr/lib/python3/dist-packages, where /usr/bin/python3 imports it, reads
#     the example's results file and checks its counts; the module file lies
#     in /usr/share/modulefiles/gradpack; the package suggests what the
#     module and the page need;
#   - `man -w gradpack` finds the installed page, which renders without
#     warnings.
#
# Usage: tools/check-package.sh [--example DIR] [--extract] [--remove] [BUILD_DIR]
#   BUILD_DIR   build directory (default build/package); configured here
#               (Release, no tests) when it holds no CMakeCache.txt yet
#   --example   example directory to convert (default examples/water)
#   --extract   do not install: unpack the package into a temporary root and
#               check it there (used anyway when not root and no sudo)
#   --remove    remove the package again after the check
#
# As root (CI) it installs missing tools with apt-get and the package with
# dpkg -i; otherwise it uses sudo for those steps. Exits non-zero on any
# mismatch.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=""
example_dir="$repo/examples/water"
extract=false
remove=false

usage() {
  if [ "${1:-2}" -eq 0 ]; then
    sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0"
  else
    sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0" >&2
  fi
  exit "${1:-2}"
}

while [ $# -gt 0 ]; do
  case "$1" in
    --example) [ $# -ge 2 ] || usage; example_dir=$2; shift 2 ;;
    --example=*) example_dir=${1#--example=}; shift ;;
    --extract) extract=true; shift ;;
    --remove) remove=true; shift ;;
    -h|--help) usage 0 ;;
    -*) echo "check-package: unknown option $1" >&2; usage ;;
    *) [ -z "$build_dir" ] || usage; build_dir=$1; shift ;;
  esac
done
[ -n "$build_dir" ] || build_dir="$repo/build/package"
build_dir=$(mkdir -p "$build_dir" && cd "$build_dir" && pwd)
example_dir=$(cd "$example_dir" && pwd)

failures=0
pass() { echo "check-package: ok: $*"; }
fail() { echo "check-package: FAILED: $*" >&2; failures=$((failures + 1)); }

# How to run the steps that need root.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && ! $extract; then
  as_root=(sudo)
else
  if ! $extract; then
    echo "check-package: not root and no sudo: checking the unpacked package instead of installing it"
  fi
  extract=true
  as_root=()
fi

# Tools the check needs (tools/install-build-deps.sh brings them all), each
# named here so that a missing one is reported before CPack fails on it.
missing=()
need() { # TOOL PACKAGE WHAT-FOR
  command -v "$1" >/dev/null 2>&1 && return
  echo "check-package: missing $1 (package $2), needed $3"
  missing+=("$2")
}
need cmake cmake "to build"
need ninja ninja-build "to build"
need g++ g++ "to build"
need gzip gzip "to compress the manual page"
need dpkg-shlibdeps dpkg-dev "for the package's dependencies"
need objdump binutils "by dpkg-shlibdeps"
need file file "by CPack's deb step, to find the shared libraries"
need man man-db "to find and render the manual page"
need /usr/bin/python3 python3 "to run the installed results module"
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] || [ ${#as_root[@]} -gt 0 ]; then
    echo "check-package: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "check-package: missing packages: ${missing[*]} (apt-get install them as root)" >&2
    exit 1
  fi
fi

# Build the package.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRADPACK_TESTS=OFF
fi
rm -f "$build_dir"/gradpack_*.deb
cmake --build "$build_dir"
(cd "$build_dir" && cpack -G DEB)
shopt -s nullglob
debs=("$build_dir"/gradpack_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
  echo "check-package: expected one gradpack_*.deb in $build_dir, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "check-package: built $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
[ "$(dpkg-deb --field "$deb" Package)" = gradpack ] && pass "package name gradpack" || fail "package name"
[ "$(dpkg-deb --field "$deb" Section)" = science ] && pass "section science" || fail "section"
[ -n "$(dpkg-deb --field "$deb" Depends)" ] && pass "Depends: $(dpkg-deb --field "$deb" Depends)" || fail "no Depends field"
[ "$(dpkg-deb --field "$deb" Suggests)" = "python3, python3-numpy, man-db" ] && pass "Suggests: $(dpkg-deb --field "$deb" Suggests)" ||
  fail "Suggests: '$(dpkg-deb --field "$deb" Suggests)'"

work=$(mktemp -d "${TMPDIR:-/tmp}/gradpack-check.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# Install it, or unpack it into a root of its own.
if $extract; then
  root="$work/root"
  dpkg-deb -x "$deb" "$root"
  export MANPATH="$root/usr/share/man"
  echo "check-package: unpacked into $root"
else
  root=""
  # Our own paths are included even where the dpkg configuration leaves
  # manual pages and documents out.
  "${as_root[@]}" dpkg --path-include='/usr/share/man/man1/gradpack.1*' \
    --path-include='/usr/share/doc/gradpack/*' -i "$deb"
  version=$(dpkg-deb --field "$deb" Version)
  installed=$(dpkg-query -W -f='${Version}' gradpack 2>/dev/null || true)
  [ "$installed" = "$version" ] && pass "gradpack $installed installed" || fail "installed version '$installed', package '$version'"
fi
gradpack="$root/usr/bin/gradpack"
[ -x "$gradpack" ] && pass "$gradpack is there" || fail "$gradpack missing"

# The example run.
for f in mol.engrad mol.hess ARGS expected.out; do
  [ -f "$example_dir/$f" ] || { echo "check-package: $example_dir/$f missing" >&2; exit 1; }
done
read -r -a arguments < "$example_dir/ARGS" || true
if [ ${#arguments[@]} -lt 1 ]; then
  echo "check-package: $example_dir/ARGS holds no arguments" >&2
  exit 1
fi
results=${arguments[0]}

run_dir="$work/run"
bash "$repo/tools/run-example.sh" --example "$example_dir" --work "$run_dir" "$gradpack" >/dev/null &&
  pass "gradpack ${arguments[*]} exits 0, quietly, and $results equals $example_dir/expected.out" ||
  fail "gradpack ${arguments[*]} on $example_dir"

# The same run without the gradient file.
fail_dir="$work/fail"
mkdir "$fail_dir"
cp "$example_dir/mol.hess" "$fail_dir/"
status=0
(cd "$fail_dir" && "$gradpack" "${arguments[@]}" >"$work/stdout" 2>"$work/stderr") || status=$?
full_dir=$(cd "$fail_dir" && pwd -P)
expected_line="gradpack: severe (29): file not found, unit 10, file $full_dir/mol.engrad"
[ "$status" -eq 29 ] && pass "without mol.engrad: exit status 29" || fail "without mol.engrad: exit status $status"
grep -qxF -- "$expected_line" "$work/stderr" && pass "without mol.engrad: diagnostic line" \
  || fail "without mol.engrad: no line '$expected_line' in: $(head -c 400 "$work/stderr")"
[ -f "$fail_dir/$results" ] && [ ! -s "$fail_dir/$results" ] && pass "without mol.engrad: $results empty" \
  || fail "without mol.engrad: $results missing or not empty"

# The documents: the user's README; the contributor's guide stays with the
# sources.
docs="$root/usr/share/doc/gradpack"
[ -f "$docs/README.md" ] && pass "$docs/README.md is there" || fail "$docs/README.md missing"
[ ! -e "$docs/CONTRIBUTING.md" ] && pass "no CONTRIBUTING.md among the documents" \
  || fail "$docs/CONTRIBUTING.md is installed"

# The results module, in the system python3's module path and nowhere else:
# the system's python3 imports it by name (from the unpacked root, with that
# folder as its PYTHONPATH), reads the example's results file and checks the
# example's counts.
modules="$root/usr/lib/python3/dist-packages"
[ -f "$modules/gradpack_results.py" ] && pass "$modules/gradpack_results.py is there" \
  || fail "$modules/gradpack_results.py missing"
[ ! -e "$root/usr/bin/gradpack_results.py" ] && pass "no gradpack_results.py in $root/usr/bin" \
  || fail "$root/usr/bin/gradpack_results.py is installed"
# The module file of a package in /usr adds nothing to the search paths,
# which hold /usr's folders already.
modulefile=$(find "$root/usr/share/modulefiles/gradpack" -type f 2>/dev/null || true)
[ "$modulefile" = "$root/usr/share/modulefiles/gradpack/$(dpkg-deb --field "$deb" Version)" ] &&
  grep -qxF 'set prefix {/usr}' "$modulefile" && pass "module file $modulefile" || fail "module file: '$modulefile'"
python=(env -u PYTHONPATH /usr/bin/python3)
[ -z "$root" ] || python=(env PYTHONPATH="$modules" /usr/bin/python3)
found=$(cd "$work" && "${python[@]}" -c 'import gradpack_results; print(gradpack_results.__file__)' 2>"$work/stderr" || true)
[ "$found" = "$modules/gradpack_results.py" ] && pass "/usr/bin/python3 imports gradpack_results from $found" \
  || fail "/usr/bin/python3 imports gradpack_results from '$found': $(head -c 400 "$work/stderr")"
if [ -f "$run_dir/$results" ] &&
  (cd "$work" && "${python[@]}" -m gradpack_results "$run_dir/$results" "${arguments[1]:-}" "${arguments[2]:-}") \
    >"$work/read" 2>"$work/stderr" &&
  [ "$(grep -c '^gradient ' "$work/read")" -eq "${arguments[1]:-}" ]; then
  pass "python3 -m gradpack_results reads $results"
else
  fail "python3 -m gradpack_results does not read $results: $(head -c 400 "$work/stderr")"
fi
(cd "$work" && "${python[@]}" -m gradpack_results --check "$run_dir" "${arguments[1]:-}" "${arguments[2]:-}" "$results") \
  2>"$work/stderr" && pass "python3 -m gradpack_results --check: the counts agree with $example_dir" \
  || fail "python3 -m gradpack_results --check: $(head -c 400 "$work/stderr")"

# The manual page.
page=$(man -w gradpack 2>/dev/null || true)
if [ -n "$page" ] && [ -f "$page" ]; then
  pass "man -w gradpack: $page"
  if [ -z "$root" ]; then
    dpkg -S "$page" 2>/dev/null | grep -q '^gradpack:' && pass "$page belongs to gradpack" \
      || fail "$page does not belong to the package"
  else
    case "$page" in "$root"/*) pass "$page is the unpacked one" ;; *) fail "$page is not the unpacked one" ;; esac
  fi
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] && pass "the page renders without warnings" || fail "warnings: $warnings"
else
  fail "man -w gradpack finds no page"
fi

# One version: the installed program, its manual page and the package all
# carry the build's project version.
build_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
status=0
reported=$("$gradpack" --version 2>"$work/stderr") || status=$?
[ -n "$build_version" ] && [ "$status" -eq 0 ] && [ "$reported" = "gradpack $build_version" ] \
  && pass "gradpack --version: $reported" \
  || fail "gradpack --version: '$reported' (status $status), build version '$build_version'"
[ "$(dpkg-deb --field "$deb" Version)" = "$build_version" ] && pass "package version $build_version" \
  || fail "package version '$(dpkg-deb --field "$deb" Version)', build version '$build_version'"
if [ -n "$page" ] && [ -f "$page" ]; then
  gzip -dcf "$page" | grep -q "^\.TH GRADPACK 1 [^ ]* \"gradpack $build_version\"" \
    && pass "manual page footer: gradpack $build_version" || fail "manual page footer is not gradpack $build_version"
fi

if $remove && [ -z "$root" ]; then
  "${as_root[@]}" dpkg -r gradpack
fi

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package: all checks passed"
