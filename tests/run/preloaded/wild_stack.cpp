// Loaded into a run with LD_PRELOAD: the run's first read of mol.hess
// breaks the stack (wild_stack.h); every other read is the system's own.
#include "wild_stack.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace {

bool reads_the_hessian_file(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = ::readlink(link, path, sizeof path);
  return length > 0 &&
         std::string_view(path, static_cast<std::size_t>(length)).ends_with("/mol.hess");
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
  if (reads_the_hessian_file(fd)) gradpack::testing::store_through_a_wild_stack_pointer();
  return ::syscall(SYS_read, fd, buffer, count);
}
