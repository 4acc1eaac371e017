#pragma once

// A value kept only to be rendered, in 64 bits: either its binary64 bits, or
// the decimal it was read from, when that decimal renders from its own
// digits (which decimals do is decided by the rules of cell_rules.h). This
// header holds the cell's bits: how a cell is built and how the output reads
// it back.
//
// A decimal is boxed in the payload of a signalling NaN, which no conversion
// produces: sign bit, the exponent field's eleven ones, the quiet bit clear,
// the decimal exponent's code E + 307 (1 to 616) in bits 41 to 50, bit 40
// clear, and the twelve digits as four groups of three (each 0 to 999, the
// first 100 or more) in ten bits each, the first in bits 30 to 39 and the
// last in bits 0 to 9; d = 0.<digits> * 10^E. Groups of three are what the
// field is written from (one table entry each) and what the printed shape's
// digits are gathered into, so that neither side divides.

#include <bit>
#include <cstdint>

#include "decimal/binary64.h"
#include "decimal/exact_powers.h"
#include "decimal/field_digits.h"

namespace gradpack::decimal {

// A cell: its 64 bits, as a type of its own, so that no integer or double is
// ever taken for one. `ValueCell{}` is the zero cell (the zero field).
enum class ValueCell : std::uint64_t {};

constexpr std::uint64_t bits_of(ValueCell cell) { return static_cast<std::uint64_t>(cell); }

namespace value_cell_detail {

inline constexpr std::uint64_t sign_bit = binary64::sign_bit;
inline constexpr std::uint64_t exponent_ones = binary64::exponent_mask;
inline constexpr std::uint64_t quiet_bit = binary64::quiet_bit;
inline constexpr std::uint64_t fraction_mask = binary64::fraction_mask;
inline constexpr int group_bits = 10;
inline constexpr int groups = digit_groups;
inline constexpr std::uint64_t group_mask = (std::uint64_t{1} << group_bits) - 1;
inline constexpr int digits_bits = groups * group_bits + 1;  // the groups, then bit 40 clear
inline constexpr int exponent_code_bits = 10;
inline constexpr std::uint64_t exponent_code_mask = (std::uint64_t{1} << exponent_code_bits) - 1;
inline constexpr int exponent_code_offset = 307;

static_assert(integer_powers_of_ten[group_digits] <= group_mask + 1, "a group fits its bits");
static_assert(digits_bits + exponent_code_bits == binary64::fraction_bits - 1,
              "the digits and the exponent's code fill the fraction below the quiet bit");
static_assert(groups == 4, "packed_groups_of splits the digits into four groups");

}  // namespace value_cell_detail

// The cell of a binary64 value: its bits, every NaN made quiet so that none
// reads as a decimal.
inline ValueCell binary_cell(double value) {
  using namespace value_cell_detail;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool is_nan = (bits & ~sign_bit) > exponent_ones;
  return ValueCell{bits | (is_nan ? quiet_bit : 0)};
}

constexpr bool is_decimal_cell(ValueCell cell) {
  using namespace value_cell_detail;
  const std::uint64_t bits = bits_of(cell);
  return (bits & (exponent_ones | quiet_bit)) == exponent_ones && (bits & fraction_mask) != 0;
}

// The decimal cell of 0.<twelve digits> * 10^exponent, the digits given as
// their four groups of three packed as a cell holds them (the first group's
// first digit not 0), the exponent within the range of decimal cells
// (cell_rules.h).
constexpr ValueCell decimal_cell_of_groups(std::uint64_t packed_groups, int exponent,
                                           bool negative) {
  using namespace value_cell_detail;
  return ValueCell{
      (static_cast<std::uint64_t>(negative) << binary64::sign_position) | exponent_ones |
      (static_cast<std::uint64_t>(exponent + exponent_code_offset) << digits_bits) | packed_groups};
}

// The four groups of three of twelve digits (below 10^12), packed.
constexpr std::uint64_t packed_groups_of(std::uint64_t twelve) {
  using namespace value_cell_detail;
  const std::uint64_t upper = twelve / 1000000;  // the first two groups
  const std::uint64_t lower = twelve - upper * 1000000;
  const std::uint64_t first = upper / 1000;
  const std::uint64_t third = lower / 1000;
  return first << (3 * group_bits) | (upper - first * 1000) << (2 * group_bits) |
         third << group_bits | (lower - third * 1000);
}

// The same for twelve digits given as a number from 10^11 to 10^12 - 1.
constexpr ValueCell decimal_cell(std::uint64_t twelve, int exponent, bool negative) {
  return decimal_cell_of_groups(packed_groups_of(twelve), exponent, negative);
}

// Reading a cell back, for the output.
//
// A decimal cell and a zero of either sign are written from the cell's bits
// alone; any other cell is a binary64 value, rendered as such.
constexpr bool renders_from_bits(ValueCell cell) {
  return is_decimal_cell(cell) || (bits_of(cell) << 1) == 0;
}

// What the field of a cell that renders from its bits is written from. A
// zero's groups and exponent code are all 0: its digits, and the code that
// stands for the zero field's exponent.
struct CellFigures {
  std::uint32_t minus;                // 1 when the field shows a minus sign (never a zero's)
  std::uint32_t group[digit_groups];  // the twelve digits by three, the first group first
  std::uint32_t exponent_code;        // below exponent_codes
};

// The exponent's codes: E + 307 for a decimal cell's exponent E (1 to 616),
// 0 for a zero; the others stand for no cell.
inline constexpr std::uint32_t exponent_codes = 1U << value_cell_detail::exponent_code_bits;

// The exponent a code stands for: 0 for a zero's code.
constexpr int exponent_of_code(std::uint32_t code) {
  return code == 0 ? 0 : static_cast<int>(code) - value_cell_detail::exponent_code_offset;
}

// Where decode_cell finds the groups, for a reader of several cells at once:
// group i (the first 0) in the cell_group_bits bits from cell_group_shift(i);
// the sign in the top bit.
inline constexpr int cell_group_bits = value_cell_detail::group_bits;
constexpr int cell_group_shift(int i) {
  return (value_cell_detail::groups - 1 - i) * value_cell_detail::group_bits;
}

// The exponent code of a cell that renders_from_bits.
constexpr std::uint32_t exponent_code_of(ValueCell cell) {
  using namespace value_cell_detail;
  return static_cast<std::uint32_t>((bits_of(cell) >> digits_bits) & exponent_code_mask);
}

// The figures of a cell that renders_from_bits. No branch: both signs are
// common.
constexpr CellFigures decode_cell(ValueCell cell) {
  using namespace value_cell_detail;
  const std::uint64_t bits = bits_of(cell);
  const std::uint64_t magnitude = bits << 1;
  const std::uint64_t nonzero = (magnitude | (0 - magnitude)) >> 63;
  CellFigures figures{};
  figures.minus = static_cast<std::uint32_t>((bits >> binary64::sign_position) & nonzero);
  for (int i = 0; i < groups; ++i) {
    figures.group[i] = static_cast<std::uint32_t>((bits >> cell_group_shift(i)) & group_mask);
  }
  figures.exponent_code = exponent_code_of(cell);
  return figures;
}

}  // namespace gradpack::decimal
