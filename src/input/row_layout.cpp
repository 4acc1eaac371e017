/*
 * Turns one sample field into the tables by which later fields of the same layout are checked and
 * read. The learner records which byte classes each place accepts and where each value's digits
 * and sign stand, then adds a map from field bytes to vector lanes when the row is small enough
 * for it. The row's size is zeroed first and set only after the whole field has passed, so a field
 * that fails midway leaves no layout behind. A declined field is parsed first and learned
 * afterwards.
 */
#include "input/row_layout.h"

#include <cstring>
#include <utility>

#include "input/value_scanner.h"

namespace gradpack::scan {
namespace {

bool is_sign(char c) { return c == '-' || c == '+'; }

// The digit lanes of `row` (learned_row.h), when its field's size and its
// values' lengths allow them.
void learn_digit_lanes(lanes::LearnedRow& row) {
  using lanes::LearnedRow;
  row.digits_at_once = false;
  if (row.size < LearnedRow::digits_at_once_shortest ||
      row.size > LearnedRow::digits_at_once_longest) {
    return;
  }
  for (int j = 0; j < row.count; ++j) {
    // One value that is too long rules out the lanes for the whole row.
    if (row.values[j].length > LearnedRow::longest_value_at_once) return;
  }
  std::memset(row.digit_lanes, 0, sizeof row.digit_lanes);
  row.digit_lane_bits[0] = row.digit_lane_bits[1] = 0;
  std::memset(row.mark_lanes, 0, sizeof row.mark_lanes);
  row.mark_lane_bits = 0;
  // Byte p of the field: in the first 64 bytes, else at 128 - size + p of
  // the last 64.
  const auto source = [&row](std::size_t p) {
    // For a size of 100 the last 64 bytes start at byte 36, so byte 70 is number 34 among them and
    // gets index 64 + 34 = 98.
    return static_cast<unsigned char>(p < 64 ? p : p + 128 - row.size);
  };
  for (int j = 0; j < row.count; ++j) {
    const LearnedRow::Value& value = row.values[j];
    const int digits = value.length - 5;  // d.<length - 6 digits>E<sign>dd
    for (int k = 0; k < digits; ++k) {
      const std::size_t place = value.digits_at + static_cast<std::size_t>(k == 0 ? 0 : k + 1);
      // Each value has 16 lanes, in groups of four with three digits and a fourth lane left
      // unused. Digit 4 of value 5 goes to lane 16 + 4 + 1 = 21 of the second table.
      const int lane = 16 * (j % 4) + 4 * (k / 3) + k % 3;
      row.digit_lanes[j / 4][lane] = source(place);
      row.digit_lane_bits[j / 4] |= std::uint64_t{1} << lane;
    }
    const std::size_t token_end = value.digits_at + static_cast<std::size_t>(value.length);
    const std::pair<int, std::size_t> marks[] = {
        {LearnedRow::mark_exponent_tens, token_end - 2},
        {LearnedRow::mark_exponent_units, token_end - 1},
        {LearnedRow::mark_exponent_sign, token_end - 3},
        {LearnedRow::mark_sign, value.sign_at},
        {LearnedRow::mark_first_digit, value.digits_at},
    };
    for (const auto& [mark, place] : marks) {
      row.mark_lanes[8 * j + mark] = source(place);
      row.mark_lane_bits |= std::uint64_t{1} << (8 * j + mark);
    }
  }
  row.digits_at_once = true;
}

}  // namespace

void RowLayout::learn(std::string_view field, int count) {
  using lanes::LearnedRow;
  row_.size = 0;
  row_.digits_at_once = false;
  if (count < 1 || count > LearnedRow::most_values || field.size() < 16 ||
      field.size() > LearnedRow::largest_field) {
    return;
  }
  const char* const text = field.data();
  const std::size_t size = field.size();
  // Every place starts as blank only; the tokens found below then overwrite their own bytes.
  std::memset(row_.accepted, lanes::blank_class, size);
  std::size_t position = 0;
  for (int j = 0; j < count; ++j) {
    while (position < size && text[position] == ' ') ++position;
    const std::size_t start = position;
    while (position < size && text[position] != ' ') ++position;
    if (position == start) return;  // fewer tokens than values
    const bool signed_token = is_sign(text[start]);
    const std::size_t digits_at = start + (signed_token ? 1 : 0);
    const auto n = static_cast<int>(position - digits_at);
    if (!lanes::lane_steps().has_printed_shape(text + start, static_cast<int>(position - start),
                                               text))
      return;

    for (std::size_t i = digits_at; i < position; ++i) row_.accepted[i] = lanes::digit_class;
    // For "-1.250E+01" starting at byte 2, digits_at is 3 and position 12: the period is at 4, the
    // E at 8 and the exponent's sign at 9.
    row_.accepted[digits_at + 1] = lanes::period_class;
    row_.accepted[position - 4] = lanes::exponent_letter_class;
    row_.accepted[position - 3] = lanes::sign_class;
    // The byte before the digits may hold the value's sign or a blank, when
    // a blank or the field's start stands before it; otherwise (a blank
    // right after the previous token) only a blank.
    LearnedRow::Value& value = row_.values[j];
    value.digits_at = static_cast<std::uint16_t>(digits_at);
    value.length = n;
    value.sign_at = static_cast<std::uint16_t>(digits_at + 1);  // the period: never '-'
    if (digits_at > 0) {
      const std::size_t lead = digits_at - 1;
      if (lead == 0 || text[lead - 1] == ' ') {
        row_.accepted[lead] = lanes::sign_class | lanes::blank_class;
        value.sign_at = static_cast<std::uint16_t>(lead);
      }
    }
  }
  for (std::size_t i = position; i < size; ++i) {
    if (text[i] != ' ') return;
  }
  row_.size = size;
  row_.count = count;
  learn_digit_lanes(row_);
}

void RowLayout::parse_declined(std::string_view field, int count, decimal::ValueCell* targets,
                               int kept) {
  // All count values are parsed, but into local cells, so that targets past kept are not written.
  // The array bounds both numbers: neither may exceed most_values.
  decimal::ValueCell cells[lanes::LearnedRow::most_values] = {};
  parse_values(field, count, cells);
  for (int j = 0; j < kept; ++j) targets[j] = cells[j];
  learn(field, count);
}

}  // namespace gradpack::scan
