#pragma once

#include <cstdint>

namespace gradpack::decimal {

// Binary to decimal, the exact way: the integer nearest to
// significand * 2^binary_exponent * 10^decimal_exponent, computed with
// multiword integers; a value exactly halfway between two integers goes to
// the even one. The result must be below 2^41. No floating-point operation
// is involved, so no processor mode changes the result.
std::uint64_t to_integer_nearest_even(std::uint64_t significand, int binary_exponent,
                                      int decimal_exponent);

}  // namespace gradpack::decimal
