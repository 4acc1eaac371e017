#pragma once

#include <cstdint>

namespace gradpack::scan {

// Decimal exponents the product conversion has powers of ten for.
inline constexpr int product_smallest_exponent = -128;
inline constexpr int product_largest_exponent = 127;

// Converts mantissa * 10^exponent (mantissa nonzero) to the nearest binary64
// value, ties to even, by one or two 64 x 64-bit products with a 128-bit
// approximation of the power of ten. Returns false, leaving `value` alone,
// when the products cannot prove the rounding (values very close to a
// midpoint), when the result would be subnormal, infinite or zero, or when
// the exponent lies outside the table; the caller then takes the standard
// correctly rounded conversion.
bool convert_by_product(std::uint64_t mantissa, int exponent, bool negative, double& value);

}  // namespace gradpack::scan
