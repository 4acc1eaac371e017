#pragma once

#include <cstdint>

namespace gradpack::decimal {

// The integer nearest to significand * 2^binary_exponent * 10^decimal_exponent,
// computed exactly with multiword integers; a value exactly halfway between
// two integers goes to the even one. The result must be below 2^41.
std::uint64_t round_scaled_exactly(std::uint64_t significand, int binary_exponent,
                                   int decimal_exponent);

}  // namespace gradpack::decimal
