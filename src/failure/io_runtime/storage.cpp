#include "failure/io_runtime/storage.h"

#include <sys/mman.h>

#include "failure/io_runtime/pages.h"
#include "failure/reporting/fail_run.h"
#include "failure/reporting/failure_numbers.h"

namespace gradpack {

std::uint64_t storage_byte_count(std::initializer_list<std::int64_t> counts,
                                 std::uint64_t element_size) {
  std::uint64_t bytes = element_size;
  for (std::int64_t count : counts) {
    std::uint64_t factor = count < 0 ? 0 : static_cast<std::uint64_t>(count);
    if (__builtin_mul_overflow(bytes, factor, &bytes)) {
      fail_run(failure_number::array_size_overflow);
    }
  }
  return bytes;
}

void* obtain_storage(std::uint64_t bytes) {
  constexpr std::uint64_t page = 4096;
  if (bytes == 0) bytes = 1;
  // Anonymous pages come zero-filled and page-aligned, and untouched ones
  // cost nothing.
  std::uint64_t rounded;
  if (__builtin_add_overflow(bytes, page - 1, &rounded)) {
    fail_run(failure_number::insufficient_memory);
  }
  rounded &= ~(page - 1);
  if (rounded > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
    fail_run(failure_number::insufficient_memory);
  }
  void* area = map_pages(static_cast<std::size_t>(rounded));
  if (area == nullptr) fail_run(failure_number::insufficient_memory);
  // The Hessian's rows are gathered from every column block when they are
  // written, so those reads stride across the whole area, and its first
  // touch takes one fault per large page instead of one per 4 KiB: large
  // pages spare the page walks and most of the faults.
  constexpr std::uint64_t large_area = std::uint64_t{4} << 20;
  if (rounded >= large_area)
    (void)::madvise(area, static_cast<std::size_t>(rounded), MADV_HUGEPAGE);
  return area;
}

}  // namespace gradpack
