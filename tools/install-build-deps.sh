#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need,
# when they are missing.
set -euo pipefail
packages=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  dpkg-dev man-db gzip)

# The static build links the C and C++ libraries' archives (libc6-dev and
# g++ bring them); its check runs it in an empty root with chroot (coreutils).
# The aarch64 build: the cross compiler with the target's libraries, and the
# user-mode emulator that runs its tests.
packages+=(libc6-dev coreutils file g++-aarch64-linux-gnu qemu-user)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
