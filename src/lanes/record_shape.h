#pragma once

// Where each byte of a results record (lane_steps.h, record_shape) comes
// from, for the sets' record renders, which build a whole record in
// registers: a fixed byte of the record's template (the leads, the line
// feed), a minus sign or a blank by the cell's sign, a digit of one of the
// cell's four groups of three, or its exponent's four characters, stored
// from the exponent texts once the rest of the record is in place. Built
// for the common target; included by set_region.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decimal/binary64.h"
#include "decimal/value_cell.h"
#include "lanes/lane_steps.h"

namespace gradpack::lanes::record_shape {

inline constexpr int sign_offset = 1;  // the field's minus sign or blank
inline constexpr int exponent_offset = lead_width + digits;
// A record's cells and bytes, as the loops over records count them.
inline constexpr auto per_record = static_cast<std::size_t>(cells);
inline constexpr auto record_bytes = static_cast<std::size_t>(record_width);
static_assert(decimal::group_digits * decimal::digit_groups == digits,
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
  if (position >= field_width * cells) return false;
  const int at = position % field_width;
  if (at < lead_width || at >= exponent_offset) return false;
  source = {position / field_width, (at - lead_width) / decimal::group_digits,
            (at - lead_width) % decimal::group_digits};
  return true;
}

// The bytes a permute or shuffle fills with digits, one bit each.
constexpr std::uint64_t digit_positions() {
  std::uint64_t mask = 0;
  for (int position = 0; position < built_width; ++position) {
    Source source{};
    if (source_of(position, source)) mask |= std::uint64_t{1} << position;
  }
  return mask;
}

// The record's template for the cells that `negative` marks: blanks, "0."
// and the line feed in place, a minus sign before each negative cell's
// field, zeros where the digits and exponents go.
constexpr std::array<char, built_width> template_of(const bool (&negative)[cells]) {
  std::array<char, built_width> bytes{};
  for (int cell = 0; cell < cells; ++cell) {
    char* field = bytes.data() + cell * field_width;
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
    bool negative[cells] = {};
    for (int bit = 0; bit < Bits; ++bit) {
      if (((mask >> bit) & 1) != 0) negative[cell_of_bit[bit]] = true;
    }
    templates.by_mask[mask] = template_of(negative);
  }
  return templates;
}

// The exponents of a record's cells, by their codes from the exponent texts.
inline void put_exponents(const decimal::ValueCell* record_cells, const char (*exponent_texts)[4],
                          char* record) {
  for (int cell = 0; cell < cells; ++cell) {
    const std::uint32_t code = decimal::exponent_code_of(record_cells[cell]);
    std::memcpy(record + cell * field_width + exponent_offset, exponent_texts[code],
                exponent_width);
  }
}

// The cells a record render takes in its registers: decimal cells, and the
// zero cell 0 (any other cell, a binary one, is left to the field render):
// `class_bits` of the cell are `decimal_class` and some of `fraction_bits`
// are set, or the cell is 0. A minus sign for each whose `sign_bit` is set.
inline constexpr std::uint64_t class_bits =
    decimal::binary64::exponent_mask | decimal::binary64::quiet_bit;
inline constexpr std::uint64_t decimal_class = decimal::binary64::exponent_mask;
inline constexpr std::uint64_t fraction_bits = decimal::binary64::fraction_mask;
inline constexpr std::uint64_t sign_bit = decimal::binary64::sign_bit;

// Unlike the field render, which writes -0.0 from its bits too, the record
// render leaves it out: its template takes the minus from the sign bit.
constexpr bool taken_in_registers(decimal::ValueCell cell) {
  return decimal::is_decimal_cell(cell) || decimal::bits_of(cell) == 0;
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
static_assert(record_width + 3 == built_width, "a record and its scratch fill one 64-byte store");

}  // namespace gradpack::lanes::record_shape
