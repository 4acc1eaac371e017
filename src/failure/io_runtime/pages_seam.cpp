/*
 * Turns mmap's failure value, MAP_FAILED, into the nullptr that callers test for.
 */
#include <sys/mman.h>

#include "failure/io_runtime/pages.h"

namespace gradpack {

void* map_pages(std::size_t bytes) {
  void* area = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return area == MAP_FAILED ? nullptr : area;
}

}  // namespace gradpack
