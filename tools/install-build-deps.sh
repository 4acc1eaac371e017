#!/usr/bin/env bash
# Installs the Debian packages that building, testing, fuzzing, benchmarking
# and packaging need, when they are missing: everything the README's commands
# and .ci/run use, on a minimal system that has no more than apt and git.
#
# Prints one line per step; the full apt-get and dpkg output goes to
# build/install-build-deps.log in the checkout (GRADPACK_DEPS_LOG overrides).
set -euo pipefail

# file: CPack's deb step works out the shared-library dependencies with it.
packages=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  dpkg-dev file man-db gzip)

# The static build links the C and C++ libraries' archives (libc6-dev and
# g++ bring them); its check runs it in an empty root with chroot (coreutils).
# The aarch64 build: the cross compiler with the target's libraries, and the
# user-mode emulator that runs its tests.
packages+=(libc6-dev coreutils g++-aarch64-linux-gnu qemu-user)

say() { echo "install-build-deps: $*"; }

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  say "all present (${packages[*]})"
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
step "installing ${missing[*]}" apt-get install -y "${missing[@]}"
count=$(grep -m1 -o '[0-9]* newly installed' "$log" | grep -o '^[0-9]*' || true)
say "installed ${missing[*]}${count:+ ($count packages with their dependencies)}"
