#include "decimal/to_binary.h"

#include <bit>

#include "decimal/powers_of_ten.h"
#include "decimal/uint128.h"

namespace gradpack::decimal {

static_assert(product_smallest_exponent >= power_min && product_largest_exponent <= power_max);

bool to_binary_nearest_even_by_product(std::uint64_t mantissa, int exponent, bool negative,
                                       double& value) {
  if (exponent < product_smallest_exponent || exponent > product_largest_exponent) return false;
  // 10^exponent lies in [high * 2^64 + low, high * 2^64 + low + 1) * 2^power.exponent.
  const PowerOfTen& power = power_of_ten(exponent);
  const int leading_zeros = std::countl_zero(mantissa);
  const std::uint64_t w = mantissa << leading_zeros;

  // The product with the power's high half falls short of the exact one by
  // less than w units of its low word.
  const uint128 first = static_cast<uint128>(w) * power.high;
  std::uint64_t high = static_cast<std::uint64_t>(first >> 64);
  std::uint64_t low = static_cast<std::uint64_t>(first);
  constexpr std::uint64_t below_mantissa = 0x1FF;
  if ((high & below_mantissa) == below_mantissa && low + w < w) {
    // The shortfall might carry into the bits that matter: add the product
    // with the low half too.
    const uint128 second = static_cast<uint128>(w) * power.low;
    const auto second_high = static_cast<std::uint64_t>(second >> 64);
    const auto second_low = static_cast<std::uint64_t>(second);
    const std::uint64_t merged_low = low + second_high;
    const std::uint64_t merged_high = high + (merged_low < low ? 1 : 0);
    if ((merged_high & below_mantissa) == below_mantissa && merged_low + 1 == 0 &&
        second_low + w < w) {
      return false;
    }
    high = merged_high;
    low = merged_low;
  }

  // 54 bits: the 53 of the result and one for rounding.
  const std::uint64_t top = high >> 63;
  std::uint64_t bits = high >> (top + 9);
  std::int64_t binary_exponent = floor_log2_power_of_ten(exponent) + 64 + 1023 - leading_zeros -
                                 static_cast<std::int64_t>(1 ^ top);
  // Exactly on a midpoint, or a hair above it: the products cannot tell.
  if (low == 0 && (high & below_mantissa) == 0 && (bits & 3) == 1) return false;
  bits += bits & 1;
  bits >>= 1;
  if ((bits >> 53) != 0) {
    bits >>= 1;
    ++binary_exponent;
  }
  if (binary_exponent <= 0 || binary_exponent >= 0x7FF) return false;
  const std::uint64_t pattern = (static_cast<std::uint64_t>(binary_exponent) << 52) |
                                (bits & ((std::uint64_t{1} << 52) - 1)) |
                                (static_cast<std::uint64_t>(negative) << 63);
  value = std::bit_cast<double>(pattern);
  return true;
}

}  // namespace gradpack::decimal
