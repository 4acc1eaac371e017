#pragma once

// The field of a value cell, inlined where records are built: a decimal
// cell, and a zero, by table look-ups and no branch (the lead from a table
// of two, each group of three digits from a table of a thousand, the
// exponent's four characters from a table by the cell's exponent code), a
// binary cell by render_real.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decimal/value_cell.h"
#include "output/render_real.h"
#include "output/results_layout.h"

namespace gradpack {

namespace cell_field_detail {

// The exponent's four characters by the cell's exponent code: "D+ee" up to
// a magnitude of 99, "+eee" or "-eee" beyond. A zero's code, 0, stands for
// the exponent 0: "D+00", the zero field's.
struct ExponentTexts {
  char text[decimal::exponent_codes][4];
};

constexpr ExponentTexts make_exponent_texts() {
  ExponentTexts texts{};
  for (std::uint32_t code = 0; code < decimal::exponent_codes; ++code) {
    const int exponent = decimal::exponent_of_code(code);
    const char sign = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    char* text = texts.text[code];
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
  char text[1 << decimal::cell_group_bits][4];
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

static_assert(results_layout::field_lead_width == sizeof leads[0] &&
                  results_layout::field_digits == decimal::digit_groups * decimal::group_digits &&
                  results_layout::field_exponent_width == sizeof exponent_texts.text[0],
              "a cell's field is its lead, its groups of three digits and its exponent's text");
static_assert(decimal::group_digits == 3 && 1000 <= (1 << decimal::cell_group_bits),
              "a group's text is three digits, for every group a cell holds");

}  // namespace cell_field_detail

// The field of a cell that renders_from_bits (a decimal cell, or a zero of
// either sign, whose sign is not shown).
inline void put_decimal_field(decimal::ValueCell cell, char* field) {
  using namespace cell_field_detail;
  const decimal::CellFigures figures = decimal::decode_cell(cell);
  constexpr std::size_t digits_at = results_layout::field_lead_width;
  constexpr std::size_t exponent_at = digits_at + results_layout::field_digits;
  std::memcpy(field, leads[figures.minus], sizeof leads[0]);
  // Each group's four bytes, the fourth overwritten by what follows.
  for (int i = 0; i < decimal::digit_groups; ++i) {
    std::memcpy(field + digits_at + decimal::group_digits * i, group_texts.text[figures.group[i]],
                sizeof group_texts.text[0]);
  }
  std::memcpy(field + exponent_at, exponent_texts.text[figures.exponent_code],
              sizeof exponent_texts.text[0]);
}

// The field of a value cell: a decimal cell from its own digits and
// exponent, a binary one as render_real renders its value. Both give the
// same field for the same value read.
inline void put_cell_field(decimal::ValueCell cell, char* field) {
  if (decimal::renders_from_bits(cell)) [[likely]] {
    put_decimal_field(cell, field);
    return;
  }
  render_real(std::bit_cast<double>(cell), field);
}

}  // namespace gradpack
