#pragma once

#include <cstdint>
#include <initializer_list>

namespace gradpack {

// The byte count of an array with these element counts (a negative count is
// taken as 0); ends the run with 179 when it does not fit in 64 bits.
std::uint64_t storage_byte_count(std::initializer_list<std::int64_t> counts,
                                 std::uint64_t element_size);

// Zero-filled storage of `bytes` bytes (0 is served as 1), aligned to 32
// bytes; ends the run with 41 when it cannot be had. It lives to the end of
// the run.
void* obtain_storage(std::uint64_t bytes);

}  // namespace gradpack
