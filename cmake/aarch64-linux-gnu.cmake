# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu); the tests run under user-mode emulation
# (qemu-aarch64 from qemu-user), with the target's libraries from the
# cross compiler's own tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(GRADPACK_TARGET_ROOT /usr/aarch64-linux-gnu CACHE PATH "Libraries and loader of the target")
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH ${GRADPACK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(GRADPACK_QEMU_AARCH64 qemu-aarch64)
if(GRADPACK_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRADPACK_QEMU_AARCH64} -L ${GRADPACK_TARGET_ROOT})
endif()
