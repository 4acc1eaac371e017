#include "decimal/to_binary.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <system_error>

#include "decimal/binary64.h"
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
  // The top word keeps the result's significand and one bit for rounding,
  // from its bit 63 or 62; below them, the bits that the products settle.
  constexpr int kept_bits = binary64::significand_bits + 1;
  constexpr int dropped_bits = 64 - kept_bits - 1;
  constexpr std::uint64_t below_mantissa = (std::uint64_t{1} << dropped_bits) - 1;
  static_assert(below_mantissa == 0x1FF, "nine bits below the kept ones when bit 63 is clear");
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

  // The kept bits: the result's and one for rounding.
  const std::uint64_t top = high >> 63;
  std::uint64_t bits = high >> (top + dropped_bits);
  std::int64_t binary_exponent = floor_log2_power_of_ten(exponent) + 64 + binary64::exponent_bias -
                                 leading_zeros - static_cast<std::int64_t>(1 ^ top);
  // Exactly on a midpoint, or a hair above it: the products cannot tell.
  if (low == 0 && (high & below_mantissa) == 0 && (bits & 3) == 1) return false;
  bits += bits & 1;
  bits >>= 1;
  if ((bits >> binary64::significand_bits) != 0) {
    bits >>= 1;
    ++binary_exponent;
  }
  if (binary_exponent <= 0 ||
      binary_exponent >= static_cast<std::int64_t>(binary64::exponent_field_max)) {
    return false;
  }
  const std::uint64_t pattern =
      (static_cast<std::uint64_t>(binary_exponent) << binary64::fraction_bits) |
      (bits & binary64::fraction_mask) |
      (static_cast<std::uint64_t>(negative) << binary64::sign_position);
  value = std::bit_cast<double>(pattern);
  return true;
}

namespace {

// More significant digits than this are cut, a nonzero digit standing in for
// those cut: a binary64 midpoint has fewer, so the rounding stays the same.
constexpr std::size_t most_written_digits = 800;
// Digits, a stand-in digit, "e", a sign and an exponent.
constexpr std::size_t written_size = most_written_digits + 1 + 2 + 24;

// The standard conversion of the digits written at `text` (up to `end`):
// it reports "out of range" both for overflow and for a value that rounds to
// zero, told apart by the exponent of the leading digit.
bool standard_conversion(const char* text, const char* end, std::int64_t leading_exponent,
                         bool negative, double& value) {
  double magnitude = 0.0;
  const std::from_chars_result result = std::from_chars(text, end, magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    if (leading_exponent >= 0) return false;
    magnitude = 0.0;
  }
  value = with_sign(magnitude, negative);
  return true;
}

// "e" and the exponent after the digits that end at `at`; the buffer always
// holds them.
char* write_exponent(char* at, char* end, std::int64_t exponent) {
  if (at == end) return at;
  *at++ = 'e';
  return std::to_chars(at, end, exponent).ptr;
}

}  // namespace

bool to_binary_by_standard_conversion(std::uint64_t mantissa, int scale, bool negative,
                                      double& value) {
  if (mantissa == 0) {
    value = with_sign(0.0, negative);
    return true;
  }
  char text[48];
  char* const end = text + sizeof text;
  char* at = std::to_chars(text, end, mantissa).ptr;
  const auto digits = static_cast<std::int64_t>(at - text);
  at = write_exponent(at, end, scale);
  return standard_conversion(text, at, scale + digits - 1, negative, value);
}

bool to_binary(const DecimalDigits& number, double& value) {
  const std::string_view whole = number.whole;
  const std::string_view fraction = number.fraction;
  const std::size_t size = whole.size() + fraction.size();
  if (in_one_integer(number)) {
    // The usual number: every digit fits 64 bits, zeros at either end too.
    std::uint64_t mantissa = 0;
    for (const char c : whole) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    for (const char c : fraction) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    return to_binary(mantissa, scale_of_one_integer(number), number.negative, value);
  }
  const auto digit = [&](std::size_t i) {
    return i < whole.size() ? whole[i] : fraction[i - whole.size()];
  };
  std::size_t first = 0;
  while (first < size && digit(first) == '0') ++first;
  if (first == size) {
    value = with_sign(0.0, number.negative);
    return true;
  }
  std::size_t last = size - 1;
  while (digit(last) == '0') --last;
  // The place of digit i is 10^(units - i).
  const std::int64_t units = number.exponent + static_cast<std::int64_t>(whole.size()) - 1;
  const std::int64_t leading_exponent = units - static_cast<std::int64_t>(first);
  // Far outside the range: the standard conversion need not see such an exponent.
  if (leading_exponent > 400) return false;
  if (leading_exponent < -400) {
    value = with_sign(0.0, number.negative);
    return true;
  }
  const std::size_t significant = last - first + 1;
  if (significant <= 19) {
    std::uint64_t mantissa = 0;
    for (std::size_t i = first; i <= last; ++i) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit(i) - '0');
    }
    return to_binary(mantissa, static_cast<int>(units - static_cast<std::int64_t>(last)),
                     number.negative, value);
  }
  char text[written_size];
  char* const end = text + sizeof text;
  char* at = text;
  std::size_t i = first;
  for (; i <= last && i < first + most_written_digits; ++i) *at++ = digit(i);
  if (i <= last) *at++ = '1';  // a nonzero digit cut
  const auto written = static_cast<std::int64_t>(at - text);
  at = write_exponent(at, end, leading_exponent - written + 1);
  return standard_conversion(text, at, leading_exponent, number.negative, value);
}

}  // namespace gradpack::decimal
