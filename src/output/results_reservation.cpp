#include "output/results_reservation.h"

#include "failure/io_runtime/results_buffer.h"
#include "output/results_layout.h"

namespace gradpack {
namespace {

// Beyond this many atoms the complete file (about 90·N² bytes) is larger than
// any file system holds, and its byte count would soon not fit in 64 bits:
// nothing is reserved. The assertion checks, at compile time, that the count
// cannot overflow up to here.
constexpr std::int32_t most_atoms_reserved = 100'000'000;
static_assert(results_layout::file_bytes(most_atoms_reserved, true) > 0,
              "the complete file's byte count fits in 64 bits");

}  // namespace

void reserve_results_file(std::int32_t natoms, bool second_derivatives) {
  if (natoms > most_atoms_reserved) return;
  reserve_output(
      static_cast<std::uint64_t>(results_layout::file_bytes(natoms, second_derivatives)));
}

}  // namespace gradpack
