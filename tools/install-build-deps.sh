#!/usr/bin/env bash
# Installs the Debian packages that a README command needs, when they are
# missing, on a minimal system that has no more than apt and git. Each level
# brings what the one before it brings, and more:
#
# Usage: tools/install-build-deps.sh [example|test|all]
#   example  building and running the program: CMake, Ninja, g++
#            (cmake --workflow --preset example or static-program, and the
#            preset program)
#   test     and its test suite: GoogleTest, python3 and numpy for the
#            results module's tests, which run it with numpy and without,
#            python3-venv for its install into a venv, Environment Modules
#            and man-db for the module file's, Slurm with munge and iproute2
#            for the batch example's array job, gfortran for the test that
#            reads results files back with Fortran's formatted input
#            (cmake --workflow --preset test); on a system that runs
#            services, installing Slurm and munge starts the system's own
#            daemons (the test starts copies of its own and needs none)
#   all      (the default) and everything else .ci/run uses: clang and its
#            sanitizer runtimes for the fuzzers, Google Benchmark,
#            clang-format, the aarch64 cross compiler and emulator, the
#            Debian package's tools
#
# Prints one line per step; the full apt-get and dpkg output goes to
# build/install-build-deps.log in the checkout (GRADPACK_DEPS_LOG overrides).
set -euo pipefail

level=${1:-all}
case "$level" in
  example | test | all) ;;
  -h | --help) sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0"; exit 0 ;;
  *) echo "install-build-deps: unknown level '$level' (example, test or all)" >&2
     sed -n 's/^# //; /^Usage:/p' "$0" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { sed -n 's/^# //; /^Usage:/p' "$0" >&2; exit 2; }

# The program: g++ brings the C library's headers and archives (libc6-dev),
# which the static build links as well.
packages=(cmake ninja-build g++)
if [ "$level" != example ]; then
  packages+=(googletest libgtest-dev libgmock-dev python3 python3-numpy python3-venv gfortran)
  packages+=(environment-modules man-db slurm-wlm munge iproute2)
fi
if [ "$level" = all ]; then
  # The fuzzers and the sanitizer build; the benchmarks; the format check.
  packages+=(clang libclang-rt-14-dev libbenchmark-dev clang-format)
  # The package and its check (file: CPack's deb step works out the
  # shared-library dependencies with it); gzip compresses the manual page.
  packages+=(dpkg-dev file gzip)
  # The static build's check runs it in an empty root with chroot
  # (coreutils). The aarch64 build: the cross compiler with the target's
  # libraries, and the user-mode emulator that runs its tests.
  packages+=(libc6-dev coreutils g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user)
fi

say() { echo "install-build-deps: $*"; }

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  say "all present for $level (${packages[*]})"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  say "missing: ${missing[*]}; run this as root, or apt-get install them" >&2
  exit 1
fi

log=${GRADPACK_DEPS_LOG:-$(cd "$(dirname "$0")/.." && pwd)/build/install-build-deps.log}
mkdir -p "$(dirname "$log")"
: >"$log"
# Runs one step with its output in the log; on failure shows the log's end.
step() {
  local what=$1
  shift
  say "$what (log: $log)"
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "$@" >>"$log" 2>&1; then
    say "FAILED: $what; the end of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

step "updating the package lists" apt-get update
# What is named here is what the commands use: recommended packages (image
# libraries for the C library's tools, make, manual pages) are left out.
step "installing ${missing[*]} (for $level)" apt-get install -y --no-install-recommends "${missing[@]}"
count=$(grep -m1 -o '[0-9]* newly installed' "$log" | grep -o '^[0-9]*' || true)
say "installed ${missing[*]}${count:+ ($count packages with their dependencies)}"
