#pragma once

// Which cell a value read from text gets (value_cell.h holds the cell's
// bits): the rules by which a decimal renders from its own digits, and the
// entries every reader decides its cells by.
//
// The 12-digit rule. A decimal d of at most 12 significant digits with
// 10^-307 <= |d| <= the largest finite binary64 value has a nearest binary64
// value within a relative 2^-53 of it, far inside half a unit of its 12th
// digit: rounded to 12 digits, that binary value gives back exactly d's
// digits. So the field can be written from the text's digits and exponent,
// without converting either way. Both must come from the text: 10^23 and
// 10^99, whose nearest binary64 values lie just below them, would otherwise
// render a decade low.
//
// The 17-digit rule. A decimal of 13 to 19 significant digits, rounded to
// twelve from its own text where that gives what its binary64 value gives.
//
// Let d = 0.<D digits> * 10^E, 13 <= D <= 19, first digit not 0, with
// -299 <= E <= 300 (far inside the normal range of binary64), and x the
// binary64 value nearest d, as to_binary gives it (correctly rounded). Then
// |x - d| <= 2^-53 |d| < 2^-53 * 10^E. In units u = 10^(E-17) of d's 17th
// digit that is below 10^17 * 2^-53 = 11.102 u. Write |d| = q * U + r * u
// with U = 10^(E-12), q the first twelve digits and r (0 <= r < 100000,
// digits past the 17th as a fraction) the rest; half a U is 50000 u.
// - r < 49,984: q * U - 11.11 u < |x| < q * U + 49,995.2 u, so |x| lies
//   within half a U of q * U and rounds to q (where q * U = 10^(E-1), |x|
//   may lie below it, by far less than half a unit of the twelfth digit of
//   the decade below, and still rounds to 10^(E-1), the same field).
// - r > 50,016: q * U + 50,004.8 u < |x| < (q + 1) * U + 11.11 u, so |x|
//   rounds to q + 1 (with twelve 9s that is 10^E: the field 0.100000000000
//   with the exponent one more, as it is for |x| just above 10^E).
// Neither can be a tie, so the rounding rule of the renderer does not enter.
// Inside the band only the exact path can tell, and it keeps it. Digits past
// the 19th do not enter these values (their tokens keep the exact path).

#include <bit>
#include <cstdint>

#include "decimal/exact_powers.h"
#include "decimal/field_digits.h"
#include "decimal/to_binary.h"
#include "decimal/value_cell.h"

namespace gradpack::decimal {

namespace cell_rules_detail {

// 0.<12 digits> * 10^E within [10^-307, largest finite]: E from -306 to
// 309, and at 309 no more than the largest finite value's first 12 digits.
inline constexpr int smallest_exponent = -306;
inline constexpr int largest_exponent = 309;
inline constexpr std::uint64_t largest_digits_at_top = 179769313486ULL;
inline constexpr std::uint64_t twelve_digits_end = integer_powers_of_ten[field_digits];
static_assert(largest_digits_at_top < twelve_digits_end &&
                  largest_digits_at_top >= twelve_digits_end / 10,
              "the largest finite value's first digits are a field's digits");

// The digits after the twelfth as seven digits, the 13th first, zeros after
// the last written: r * 100 for r as above. The band, in those units.
inline constexpr int rest_digits = 7;
inline constexpr std::uint64_t band_low = 4998400;   // r = 49,984
inline constexpr std::uint64_t band_high = 5001600;  // r = 50,016
inline constexpr int longest_rounded = field_digits + rest_digits;
inline constexpr int smallest_rounded_exponent = -299;
inline constexpr int largest_rounded_exponent = 300;
static_assert(longest_rounded == 19 && integer_powers_of_ten[rest_digits] / 2 > band_low &&
                  integer_powers_of_ten[rest_digits] / 2 < band_high,
              "the band is stated for twelve digits kept of at most nineteen");

// What adds one to the twelve digits packed as a cell holds them, by the
// lowest set bit of `packed ^ all 999s` (bit 40 set beside it: which group
// is the lowest that is not 999). The 1 carries through each group of 999
// below that group when 24 more is added to each (999 + 25 = 1024: the
// group becomes 0 and carries out); twelve 9s give 2^40, the carry out of
// the digits.
struct Increments {
  std::uint64_t by_lowest_bit[digit_groups * cell_group_bits + 1];
};

constexpr Increments make_increments() {
  Increments increments{};
  for (int bit = 0; bit <= digit_groups * cell_group_bits; ++bit) {
    std::uint64_t increment = 1;
    for (int group = 0; group < bit / cell_group_bits; ++group) {
      increment += std::uint64_t{24} << (group * cell_group_bits);
    }
    increments.by_lowest_bit[bit] = increment;
  }
  return increments;
}

inline constexpr Increments increments = make_increments();
inline constexpr std::uint64_t all_nines = packed_groups_of(twelve_digits_end - 1);
inline constexpr std::uint64_t digits_carry = std::uint64_t{1} << (digit_groups * cell_group_bits);
static_assert(all_nines + increments.by_lowest_bit[digit_groups * cell_group_bits] == digits_carry,
              "twelve 9s and one more carry out of the digits");
static_assert(packed_groups_of(123456999999) + increments.by_lowest_bit[2 * cell_group_bits] ==
                  packed_groups_of(123457000000),
              "one more carries through two groups of 999");

// The decimal cell of a decimal of 13 to 19 significant digits, given as its
// first twelve digits (packed as a cell holds them, the first not 0) and the
// digits after them (`rest_seven`, as above), rounded to twelve digits by
// the 17-digit rule; false, the cell untouched, where the rest lies in the
// band or the exponent outside -299 to 300. Whether it rounds up is as good
// as random: it is added, not branched on (a branch there cost more than
// the rest of the 17-digit value's reading); only a last group of 999, one
// in a thousand, takes the carry through the groups.
inline bool rounded_decimal_cell(std::uint64_t packed_groups, std::uint64_t rest_seven,
                                 int exponent, bool negative, ValueCell& cell) {
  if ((rest_seven >= band_low && rest_seven <= band_high) || exponent < smallest_rounded_exponent ||
      exponent > largest_rounded_exponent) {
    return false;
  }
  const std::uint64_t up = rest_seven > band_high;
  constexpr std::uint64_t group_mask = (std::uint64_t{1} << cell_group_bits) - 1;
  if ((packed_groups & group_mask) == 999) [[unlikely]] {
    const auto lowest = std::countr_zero((packed_groups ^ all_nines) | digits_carry);
    const std::uint64_t sum = packed_groups + (increments.by_lowest_bit[lowest] & (0 - up));
    // Twelve 9s round up to 10^12: 0.100000000000 and the exponent one more.
    const std::uint64_t carry = sum >> (digit_groups * cell_group_bits);
    constexpr std::uint64_t first_of_decade = packed_groups_of(twelve_digits_end / 10);
    cell = decimal_cell_of_groups((sum & (digits_carry - 1)) | (first_of_decade & (0 - carry)),
                                  exponent + static_cast<int>(carry), negative);
    return true;
  }
  cell = decimal_cell_of_groups(packed_groups + up, exponent, negative);
  return true;
}

// The number of decimal digits of a mantissa from 1 on: from the bit
// length, one comparison to settle it.
inline int digit_count(std::uint64_t mantissa) {
  const int estimate = (static_cast<int>(std::bit_width(mantissa)) * 1233) >> 12;
  return estimate + static_cast<int>(mantissa >= integer_powers_of_ten[estimate]);
}

// Whether 0.<twelve digits> * 10^exponent, the digits packed as a cell
// holds them, lies within the range of the 12-digit rule.
inline bool in_decimal_range(std::uint64_t packed_groups, int exponent) {
  // Packed groups keep the order of the numbers they hold.
  constexpr std::uint64_t largest_at_top = packed_groups_of(largest_digits_at_top);
  return exponent >= smallest_exponent && exponent <= largest_exponent &&
         (exponent != largest_exponent || packed_groups <= largest_at_top);
}

}  // namespace cell_rules_detail

// A decimal as the cell is decided from it: d = 0.<digits> * 10^exponent,
// its first twelve significant digits packed as a cell holds them (zeros
// after the last), the digits after them as seven digits, the 13th first
// (zeros after the last written), and `count` the number of digits these
// were taken from (0 for zero, trailing zeros allowed; more than 19: too
// many for either rule).
struct DecimalParts {
  std::uint64_t packed_groups;
  std::uint64_t rest_seven;
  int count;
  int exponent;
  bool negative;
};

// The parts of mantissa * 10^scale, a mantissa below 2^64.
inline DecimalParts decimal_parts_of(std::uint64_t mantissa, int scale, bool negative) {
  using namespace cell_rules_detail;
  if (mantissa == 0) return {0, 0, 0, 0, negative};
  const int digits = digit_count(mantissa);
  if (digits > longest_rounded) return {0, 0, digits, 0, negative};
  if (digits <= field_digits) {
    return {packed_groups_of(mantissa * integer_powers_of_ten[field_digits - digits]), 0, digits,
            scale + digits, negative};
  }
  const std::uint64_t unit = integer_powers_of_ten[digits - field_digits];
  const std::uint64_t twelve = mantissa / unit;
  return {packed_groups_of(twelve),
          (mantissa - twelve * unit) * integer_powers_of_ten[longest_rounded - digits], digits,
          scale + digits, negative};
}

// The one decision of a value's cell, whatever read its token: zero; a
// decimal cell by the 12-digit rule (at most twelve significant digits, in
// range) or by the 17-digit rule (13 to 19, rounded from the text outside
// the band); otherwise the binary64 value that `binary(double&)` converts,
// false when it refuses (the value rounds beyond the largest finite one),
// the cell then untouched. The cell depends on the decimal's value alone, so
// no two readings of one token can make different cells.
//
// A caller that knows its decimal to have 1 to 12 digits, the first not 0,
// and an exponent of two digits (the printed shape's usual token) says so by
// `known_short`: the 12-digit rule then holds without a test.
template <bool known_short = false, typename Binary>
inline bool to_cell(const DecimalParts& d, Binary binary, ValueCell& cell) {
  using namespace cell_rules_detail;
  // 1 to 12 digits within the range: the usual case, tested first.
  if (known_short || (static_cast<unsigned>(d.count - 1) < field_digits &&
                      static_cast<unsigned>(d.exponent - smallest_exponent) <
                          static_cast<unsigned>(largest_exponent - smallest_exponent))) [[likely]] {
    cell = decimal_cell_of_groups(d.packed_groups, d.exponent, d.negative);
    return true;
  }
  if (d.count == 0) {
    cell = ValueCell{};  // either zero renders as the zero field
    return true;
  }
  if (d.count <= field_digits || (d.count <= longest_rounded && d.rest_seven == 0)) {
    if (in_decimal_range(d.packed_groups, d.exponent)) {
      cell = decimal_cell_of_groups(d.packed_groups, d.exponent, d.negative);
      return true;
    }
  } else if (d.count <= longest_rounded &&
             rounded_decimal_cell(d.packed_groups, d.rest_seven, d.exponent, d.negative, cell)) {
    return true;
  }
  double value;
  if (!binary(value)) return false;
  cell = binary_cell(value);
  return true;
}

// The same for mantissa * 10^scale.
inline bool to_cell(std::uint64_t mantissa, int scale, bool negative, ValueCell& cell) {
  return to_cell(
      decimal_parts_of(mantissa, scale, negative),
      [&](double& value) { return to_binary(mantissa, scale, negative, value); }, cell);
}

// The cell of a fixed-point number, mantissa * 10^-fraction_digits, whose
// binary64 value its reader has converted already (`value`): the same
// decision as to_cell's, with `value` where the rules leave the decimal.
inline ValueCell fixed_point_cell(std::uint64_t mantissa, int fraction_digits, bool negative,
                                  double value) {
  ValueCell cell{};
  (void)to_cell(
      decimal_parts_of(mantissa, -fraction_digits, negative),
      [value](double& binary) {
        binary = value;
        return true;
      },
      cell);
  return cell;
}

}  // namespace gradpack::decimal
