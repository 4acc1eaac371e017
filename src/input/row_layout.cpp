/*
 * Learns where the printed values of a field stand and which byte classes each place may hold.
 * parse tries the learned layout first; when scan declines, the general scanner reads the field
 * and learn replaces the layout, so the next field of the same layout can be scanned directly. A
 * nonzero size_ marks a layout as usable.
 */
#include "input/row_layout.h"

#include <cstring>

#include "input/printed_classes.h"
#include "input/value_scanner.h"

namespace gradpack::scan {
namespace {

bool is_sign(char c) { return c == '-' || c == '+'; }

}  // namespace

void RowLayout::learn(std::string_view field, int count, const LaneSteps& steps) {
  // Cleared first and set last, so each early return leaves no layout, even with accepted_ and
  // values_ partly filled.
  size_ = 0;
  if (count < 1 || count > most_values || field.size() < 16 || field.size() > largest_field) {
    return;
  }
  const char* const text = field.data();
  const std::size_t size = field.size();
  std::memset(accepted_, blank_class, size);
  std::size_t position = 0;
  for (int j = 0; j < count; ++j) {
    while (position < size && text[position] == ' ') ++position;
    const std::size_t start = position;
    while (position < size && text[position] != ' ') ++position;
    if (position == start) return;  // fewer tokens than values
    const bool signed_token = is_sign(text[start]);
    const std::size_t digits_at = start + (signed_token ? 1 : 0);
    const auto n = static_cast<int>(position - digits_at);
    if (!steps.has_printed_shape(text + start, static_cast<int>(position - start), text)) return;

    for (std::size_t i = digits_at; i < position; ++i) accepted_[i] = digit_class;
    // These three overwrite the digit class the loop has just set, so they must follow it. For
    // 1.25E+03 starting at byte 10, position is 18: the period is at 11, the letter at 14 and the
    // sign at 15.
    accepted_[digits_at + 1] = period_class;
    accepted_[position - 4] = exponent_letter_class;
    accepted_[position - 3] = sign_class;
    // The byte before the digits may hold the value's sign or a blank, when
    // a blank or the field's start stands before it; otherwise (a blank
    // right after the previous token) only a blank.
    Value& value = values_[j];
    value.digits_at = static_cast<std::uint16_t>(digits_at);
    value.length = n;
    value.sign_at = static_cast<std::uint16_t>(digits_at + 1);  // the period: never '-'
    if (digits_at > 0) {
      const std::size_t lead = digits_at - 1;
      if (lead == 0 || text[lead - 1] == ' ') {
        accepted_[lead] = sign_class | blank_class;
        value.sign_at = static_cast<std::uint16_t>(lead);
      }
    }
  }
  for (std::size_t i = position; i < size; ++i) {
    if (text[i] != ' ') return;
  }
  size_ = size;
  count_ = count;
}

void RowLayout::parse(std::string_view field, int count, decimal::ValueCell* targets, int kept,
                      const LaneSteps& steps) {
  if (scan(field, count, targets, kept, steps)) return;
  // The local array has room for all count values, while targets receives only the first kept;
  // that copy also replaces whatever a declined scan wrote there.
  decimal::ValueCell cells[most_values] = {};
  parse_values(field, count, cells);
  for (int j = 0; j < kept; ++j) targets[j] = cells[j];
  learn(field, count, steps);
}

}  // namespace gradpack::scan
