#include "decimal/to_binary.h"

#include <array>
#include <bit>
#include <cstddef>

namespace gradpack::scan {
namespace {

__extension__ typedef unsigned __int128 uint128;

// A power of ten as a 128-bit number with its top bit set, truncated:
// 10^e lies in [bits, bits + 1) * 2^(floor(e * log2(10)) - 127).
struct Power {
  std::uint64_t high;
  std::uint64_t low;
};

constexpr int power_count = product_largest_exponent - product_smallest_exponent + 1;

// A fixed-size unsigned integer of 32-bit limbs, least significant first,
// wide enough for 2^576 and for 10^127.
struct Wide {
  static constexpr std::size_t limbs = 19;
  std::array<std::uint32_t, limbs> limb{};

  constexpr void multiply_by_ten() {
    std::uint64_t carry = 0;
    for (std::uint32_t& l : limb) {
      const std::uint64_t t = std::uint64_t{l} * 10 + carry;
      l = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  constexpr void divide_by_ten() {
    std::uint64_t rest = 0;
    for (std::size_t i = limbs; i-- > 0;) {
      const std::uint64_t t = (rest << 32) | limb[i];
      limb[i] = static_cast<std::uint32_t>(t / 10);
      rest = t % 10;
    }
  }
  constexpr int bit_length() const {
    for (std::size_t i = limbs; i-- > 0;) {
      if (limb[i] != 0) return static_cast<int>(32 * i) + 32 - std::countl_zero(limb[i]);
    }
    return 0;
  }
  constexpr bool bit(int n) const {
    if (n < 0) return false;
    return ((limb[static_cast<std::size_t>(n) / 32] >> (n % 32)) & 1U) != 0;
  }
  // The 128 bits below and at the top bit, the missing ones zero.
  constexpr Power top_bits() const {
    const int top = bit_length() - 1;
    Power p{0, 0};
    for (int k = 0; k < 64; ++k) {
      p.high = (p.high << 1) | (bit(top - k) ? 1U : 0U);
    }
    for (int k = 64; k < 128; ++k) {
      p.low = (p.low << 1) | (bit(top - k) ? 1U : 0U);
    }
    return p;
  }
};

// Truncating the exact 10^e, or floor(2^576 / 10^d) for e = -d, to its top
// 128 bits gives floor(10^e * 2^k) for the k that sets the top bit, since
// floor(floor(x) / n) == floor(x / n) for every integer divisor n.
constexpr std::array<Power, power_count> make_powers() {
  std::array<Power, power_count> powers{};
  Wide positive;
  positive.limb[0] = 1;
  for (int e = 0; e <= product_largest_exponent; ++e) {
    powers[static_cast<std::size_t>(e - product_smallest_exponent)] = positive.top_bits();
    positive.multiply_by_ten();
  }
  Wide negative;
  negative.limb[Wide::limbs - 1] = 1;  // 2^576
  for (int d = 1; d <= -product_smallest_exponent; ++d) {
    negative.divide_by_ten();
    powers[static_cast<std::size_t>(-d - product_smallest_exponent)] = negative.top_bits();
  }
  return powers;
}

constexpr std::array<Power, power_count> powers = make_powers();

// Spot checks of the table against values known by hand.
static_assert(powers[static_cast<std::size_t>(0 - product_smallest_exponent)].high ==
              0x8000000000000000ULL);
static_assert(powers[static_cast<std::size_t>(1 - product_smallest_exponent)].high ==
              0xA000000000000000ULL);
static_assert(powers[static_cast<std::size_t>(-1 - product_smallest_exponent)].high ==
              0xCCCCCCCCCCCCCCCCULL);
static_assert(powers[static_cast<std::size_t>(-1 - product_smallest_exponent)].low ==
              0xCCCCCCCCCCCCCCCCULL);

}  // namespace

bool convert_by_product(std::uint64_t mantissa, int exponent, bool negative, double& value) {
  if (exponent < product_smallest_exponent || exponent > product_largest_exponent) return false;
  const Power& power = powers[static_cast<std::size_t>(exponent - product_smallest_exponent)];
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
  std::int64_t binary_exponent = ((std::int64_t{217706} * exponent) >> 16) + 64 + 1023 -
                                 leading_zeros - static_cast<std::int64_t>(1 ^ top);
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

}  // namespace gradpack::scan
