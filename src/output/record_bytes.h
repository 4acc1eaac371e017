#pragma once

// Where each byte of a record of three cell fields comes from, for the
// renders that build a whole record in registers: a fixed byte of the
// record's template (the leads, the line feed), a minus sign or a blank by
// the cell's sign, a digit of one of the cell's four groups of three, or its
// exponent's four characters, stored from the exponent table
// (cell_field.h) once the rest of the record is in place. A record is 61
// bytes; the renders build 64, the last three scratch that the next record
// overwrites.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decimal/binary64.h"
#include "decimal/value_cell.h"
#include "output/cell_field.h"
#include "output/record_render.h"
#include "output/results_layout.h"

namespace gradpack::record_bytes {

inline constexpr int built_width = 64;
inline constexpr int field_bytes = static_cast<int>(results_layout::field_width);
inline constexpr int lead_bytes = static_cast<int>(results_layout::field_lead_width);
inline constexpr int digit_bytes = static_cast<int>(results_layout::field_digits);
inline constexpr int sign_offset = 1;  // the field's minus sign or blank
inline constexpr int exponent_offset = lead_bytes + digit_bytes;
inline constexpr int group_digits = decimal::group_digits;
static_assert(group_digits * decimal::digit_groups == digit_bytes,
              "a field's digits are its cell's groups of three");

// A digit byte's source: group `group` of cell `cell`, its digit `digit`
// (0 to 2: hundreds, tens, units).
struct Source {
  int cell;
  int group;
  int digit;
};

// The source of byte `position` of the record, or false for any other byte.
constexpr bool source_of(int position, Source& source) {
  if (position >= field_bytes * static_cast<int>(cells_per_record)) return false;
  const int at = position % field_bytes;
  if (at < lead_bytes || at >= exponent_offset) return false;
  source = {position / field_bytes, (at - lead_bytes) / group_digits,
            (at - lead_bytes) % group_digits};
  return true;
}

// The record's template for the cells that `negative` marks: blanks, "0."
// and the line feed in place, a minus sign before each negative cell's
// field, zeros where the digits and exponents go.
constexpr std::array<char, built_width> template_of(const bool (&negative)[cells_per_record]) {
  std::array<char, built_width> bytes{};
  for (int cell = 0; cell < static_cast<int>(cells_per_record); ++cell) {
    char* field = bytes.data() + cell * field_bytes;
    field[0] = ' ';
    field[sign_offset] = negative[cell] ? '-' : ' ';
    field[2] = '0';
    field[3] = '.';
  }
  bytes[record_width - 1] = '\n';
  return bytes;
}

// The templates by a mask of `Bits` bits, bit b standing for the cell
// cell_of_bit[b].
template <int Bits>
struct Templates {
  alignas(64) std::array<char, built_width> by_mask[1 << Bits];
};

template <int Bits>
constexpr Templates<Bits> make_templates(const int (&cell_of_bit)[Bits]) {
  Templates<Bits> templates{};
  for (int mask = 0; mask < (1 << Bits); ++mask) {
    bool negative[cells_per_record] = {};
    for (int bit = 0; bit < Bits; ++bit) {
      if (((mask >> bit) & 1) != 0) negative[cell_of_bit[bit]] = true;
    }
    templates.by_mask[mask] = template_of(negative);
  }
  return templates;
}

// The exponents of a record's cells, from the table the field render takes
// them from: any decimal cell's (of two digits or three), and the zero's.
inline void put_exponents(const decimal::ValueCell* cells, char* record) {
  using cell_field_detail::exponent_texts;
  for (int cell = 0; cell < static_cast<int>(cells_per_record); ++cell) {
    const std::uint64_t code =
        (decimal::bits_of(cells[cell]) >> decimal::cell_exponent_code_shift) &
        (decimal::exponent_codes - 1);
    std::memcpy(record + cell * field_bytes + exponent_offset, exponent_texts.text[code],
                sizeof exponent_texts.text[0]);
  }
}

// The bits of the cells a record render takes in its registers (decimal
// cells, and the zero cell 0; any other cell, a binary one, is left to the
// fields): `class_bits` of the cell are `decimal_class` and some of
// `fraction_bits` are set, or the cell is 0.
inline constexpr std::uint64_t class_bits =
    decimal::binary64::exponent_mask | decimal::binary64::quiet_bit;
inline constexpr std::uint64_t decimal_class = decimal::binary64::exponent_mask;
inline constexpr std::uint64_t fraction_bits = decimal::binary64::fraction_mask;
inline constexpr std::uint64_t sign_bit = decimal::binary64::sign_bit;

constexpr bool taken_in_registers(decimal::ValueCell cell) {
  const std::uint64_t bits = decimal::bits_of(cell);
  return ((bits & class_bits) == decimal_class && (bits & fraction_bits) != 0) || bits == 0;
}

static_assert(taken_in_registers(decimal::decimal_cell(123456789012, -5, true)) &&
                  taken_in_registers(decimal::ValueCell{}) &&
                  !taken_in_registers(decimal::ValueCell{sign_bit}) &&            // -0.0
                  !taken_in_registers(decimal::ValueCell{0x3FF0000000000000}) &&  // 1.0
                  !taken_in_registers(decimal::ValueCell{decimal::binary64::exponent_mask}),
              "decimal cells and the zero cell are taken, binary cells are not");
static_assert(decimal::is_decimal_cell(decimal::decimal_cell(100000000000, 309, false)) &&
                  !decimal::is_decimal_cell(decimal::ValueCell{}),
              "the class test is the cell's own");

static_assert(record_width + record_render_overrun == built_width,
              "a record and its scratch fill one 64-byte store");

}  // namespace gradpack::record_bytes
