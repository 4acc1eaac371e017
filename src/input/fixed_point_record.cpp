#include "input/fixed_point_record.h"

#include <cstdint>

#include "decimal/to_binary.h"

namespace gradpack {
namespace {

// The longest record this reading learns the length of: longer ones are
// left to the value scanner.
constexpr std::size_t longest_record = 64;
constexpr int most_digits = 19;  // below 10^19: held by 64 bits

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value and the cell of the `length` bytes at `text` when they hold one
// fixed-point number between blanks; false otherwise (a line feed included).
bool fixed_point_value(const char* text, std::size_t length, double& value,
                       decimal::ValueCell& cell) {
  std::size_t at = 0;
  while (at < length && text[at] == ' ') ++at;
  const bool negative = at < length && text[at] == '-';
  if (at < length && (text[at] == '-' || text[at] == '+')) ++at;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int whole = 0;
  for (; at < length && is_digit(text[at]); ++at, ++whole, ++digits) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (digits >= most_digits) return false;
  }
  if (whole == 0 || at == length || text[at] != '.') return false;
  ++at;
  int fraction = 0;
  for (; at < length && is_digit(text[at]); ++at, ++fraction, ++digits) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (digits >= most_digits) return false;
  }
  if (fraction == 0) return false;
  while (at < length && text[at] == ' ') ++at;
  if (at != length) return false;
  // As the value scanner converts the same digits: at most 19 of them, so
  // the conversion cannot fail.
  if (!decimal::to_binary(mantissa, -fraction, negative, value)) return false;
  // Up to twelve digits: the decimal cell, which renders as the value does.
  if (mantissa == 0) {
    cell = 0;
  } else if (mantissa >= decimal::value_cell_detail::twelve_digits_end ||
             !decimal::to_decimal_cell(mantissa, -fraction, negative, cell)) {
    cell = decimal::binary_cell(value);
  }
  return true;
}

}  // namespace

bool FixedPointRecords::take(RecordReader& input, double& value, decimal::ValueCell& cell) {
  // The length the last record had: where the shape holds over it, no line
  // feed stands among its bytes, and the one after them ends the record.
  const char* record = length_ != 0 ? input.predicted_record(length_) : nullptr;
  if (record == nullptr || !fixed_point_value(record, length_, value, cell)) {
    // Where the next record's line feed stands, among the bytes read.
    std::size_t length = 1;
    while (length <= longest_record && input.predicted_record(length) == nullptr) ++length;
    if (length > longest_record || length == length_) return false;
    length_ = length;
    record = input.predicted_record(length_);
    if (!fixed_point_value(record, length_, value, cell)) return false;
  }
  input.take_predicted_record(length_);
  return true;
}

}  // namespace gradpack
