#pragma once

// The field of a value cell, inlined where records are built: a decimal
// cell, and a zero, by table look-ups and no branch (the lead from a table
// of two, each group of three digits from a table of a thousand, the
// exponent's four characters from a table by the cell's exponent bits), a
// binary cell by render_real.

#include <array>
#include <cstdint>
#include <cstring>

#include "decimal/value_cell.h"
#include "output/render_real.h"
#include "output/results_layout.h"

namespace gradpack {

namespace cell_field_detail {

using namespace decimal::value_cell_detail;

inline constexpr int exponent_field_values = 1 << (63 - digits_bits - 12);  // 1024

// The exponent's four characters by the cell's ten exponent bits, E + 307:
// "D+ee" up to a magnitude of 99, "+eee" or "-eee" beyond. A zero cell's
// bits are 0 there, which no decimal cell has: "D+00", the zero field's.
struct ExponentTexts {
  char text[exponent_field_values][4];
};

constexpr ExponentTexts make_exponent_texts() {
  ExponentTexts texts{};
  for (int bits = 0; bits < exponent_field_values; ++bits) {
    const int exponent = bits == 0 ? 0 : bits - exponent_bias;
    const char sign = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    char* text = texts.text[bits];
    if (magnitude <= 99) {
      text[0] = 'D';
      text[1] = sign;
    } else {
      text[0] = sign;
      text[1] = static_cast<char>('0' + magnitude / 100 % 10);
    }
    text[2] = static_cast<char>('0' + magnitude / 10 % 10);
    text[3] = static_cast<char>('0' + magnitude % 10);
  }
  return texts;
}

inline constexpr ExponentTexts exponent_texts = make_exponent_texts();

inline constexpr char leads[2][4] = {{' ', ' ', '0', '.'}, {' ', '-', '0', '.'}};

// The three digits of 0 to 999, and a fourth byte that the next group
// overwrites.
struct GroupTexts {
  char text[1 << group_bits][4];
};

constexpr GroupTexts make_group_texts() {
  GroupTexts texts{};
  for (int group = 0; group < 1000; ++group) {
    texts.text[group][0] = static_cast<char>('0' + group / 100);
    texts.text[group][1] = static_cast<char>('0' + group / 10 % 10);
    texts.text[group][2] = static_cast<char>('0' + group % 10);
  }
  return texts;
}

inline constexpr GroupTexts group_texts = make_group_texts();

static_assert(results_layout::field_lead_width == 4 && results_layout::field_digits == 12 &&
                  results_layout::field_exponent_width == 4,
              "a cell's field is a lead of four, twelve digits and an exponent of four");
static_assert(exponent_field_values > largest_exponent + exponent_bias,
              "every decimal cell's exponent has its text");

}  // namespace cell_field_detail

// Whether the cell renders from its own bits here: a decimal cell or a zero
// of either sign.
inline bool renders_from_bits(decimal::ValueCell cell) {
  return decimal::is_decimal_cell(cell) || (cell << 1) == 0;
}

// The field of a decimal cell or a zero (renders_from_bits): a zero's
// groups and exponent bits are all 0, which gives its digits and "D+00",
// and its sign is not shown.
inline void put_decimal_field(decimal::ValueCell cell, char* field) {
  using namespace cell_field_detail;
  // Both signs are common: the lead's index by arithmetic, never a branch
  // (a zero, cell << 1 == 0, takes the plain lead).
  const std::uint64_t magnitude = cell << 1;
  const std::uint64_t nonzero = (magnitude | (0 - magnitude)) >> 63;
  std::memcpy(field, leads[(cell >> 63) & nonzero], 4);
  // Each group's four bytes, the fourth overwritten by what follows.
  for (int i = 0; i < groups; ++i) {
    const auto group =
        static_cast<std::size_t>((cell >> ((groups - 1 - i) * group_bits)) & group_mask);
    std::memcpy(field + 4 + 3 * i, group_texts.text[group], 4);
  }
  std::memcpy(field + 16, exponent_texts.text[(cell >> digits_bits) & 0x3FF], 4);
}

// The field of a value cell: a decimal cell from its own digits and
// exponent, a binary one as render_real renders its value. Both give the
// same field for the same value read.
inline void put_cell_field(decimal::ValueCell cell, char* field) {
  if (renders_from_bits(cell)) [[likely]] {
    put_decimal_field(cell, field);
    return;
  }
  render_real(std::bit_cast<double>(cell), field);
}

}  // namespace gradpack
