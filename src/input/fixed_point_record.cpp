#include "input/fixed_point_record.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "decimal/cell_rules.h"
#include "decimal/exact_powers.h"
#include "decimal/to_binary.h"
#include "lanes/byte_words.h"

namespace gradpack {
namespace {

// The longest record this reading learns the length of: longer ones are
// left to the value scanner.
constexpr std::size_t longest_record = 64;
constexpr int most_digits = 19;  // below 10^19: held by 64 bits

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number a record holds: mantissa * 10^-fraction.
struct FixedPoint {
  std::uint64_t mantissa = 0;
  int fraction = 0;  // digits after the period
  bool negative = false;
};

// The number of the `length` bytes at `text` when they hold one fixed-point
// number between blanks, and where its period stands; false otherwise (a
// line feed included).
bool read_fixed_point(const char* text, std::size_t length, FixedPoint& number,
                      std::size_t& period) {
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
  period = at;
  ++at;
  int fraction = 0;
  for (; at < length && is_digit(text[at]); ++at, ++fraction, ++digits) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (digits >= most_digits) return false;
  }
  if (fraction == 0) return false;
  while (at < length && text[at] == ' ') ++at;
  if (at != length) return false;
  number = {mantissa, fraction, negative};
  return true;
}

// A record laid out as the one before it is read eight bytes at a time, as
// one 64-bit word whose lowest byte comes first: no branch per byte, none on
// the sign, none on how many blanks lead.
using Word = std::uint64_t;
namespace words = lanes::byte_words;
constexpr std::size_t word_bytes = 8;

// The 8 bytes at `text`.
Word load_word(const char* text) {
  Word word;
  std::memcpy(&word, text, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The lowest `count` (0 to 8) bytes of `word`, zeros above them.
Word lowest_bytes(Word word, std::size_t count) {
  return count == word_bytes ? word : word & ((Word{1} << (8 * count)) - 1);
}

// How many bytes of `word`, from the lowest, are `byte`.
int run_of(Word word, unsigned char byte) {
  const Word others = ~words::zero_bytes(word ^ words::each_byte(byte)) & words::top_bits;
  return others == 0 ? static_cast<int>(word_bytes) : std::countr_zero(others) / 8;
}

// How many bytes of `word`, from the lowest, are digits. A byte that is no
// digit sets its high bit in one of the two terms; a borrow or carry can
// only come from such a byte, so it never marks a byte below the first one
// (cheaper than an exact test of every byte, which this needs not).
int run_of_digits(Word word) {
  const Word others =
      ((word + words::each_byte(0x46)) | (word - words::each_byte(0x30))) & words::top_bits;
  return others == 0 ? static_cast<int>(word_bytes) : std::countr_zero(others) / 8;
}

// The number the lowest `count` (1 to 8) bytes of `word` stand for, all of
// them digits, the lowest byte the most significant: the digits moved to
// the highest bytes, zeros below them.
std::uint64_t digits_value(Word word, std::size_t count) {
  return words::eight_digits((word - words::each_byte('0')) << (8 * (word_bytes - count)));
}

// The number of a record laid out with its period at `period` (at most the
// eighth byte): blanks, a sign or none, digits, the period, digits to the
// end, at most 16 of them and 19 in all. Where that holds, the general
// reading takes the same bytes the same way; false otherwise, for the
// general reading to decide.
bool read_laid_out(const char* text, std::size_t length, std::size_t period, FixedPoint& number) {
  if (period == 0 || period > word_bytes || length < word_bytes || text[period] != '.') {
    return false;
  }
  const std::size_t fraction = length - period - 1;
  if (fraction == 0 || fraction > 2 * word_bytes) return false;

  const Word head = lowest_bytes(load_word(text), period);
  const auto first = static_cast<std::size_t>(run_of(head, ' '));
  if (first >= period) return false;
  const char lead = text[first];
  const std::size_t whole_begin = first + (lead == '-' || lead == '+' ? 1 : 0);
  const std::size_t whole = period - whole_begin;
  if (whole == 0) return false;
  const Word whole_digits = head >> (8 * whole_begin);
  if (static_cast<std::size_t>(run_of_digits(whole_digits)) < whole) return false;

  // The fraction's first eight digits and the rest, or all of them, taken
  // from words within the record.
  const std::size_t rest = fraction > word_bytes ? fraction - word_bytes : 0;
  const std::size_t first_part = fraction - rest;
  const Word last_word = load_word(text + length - word_bytes);
  const Word first_digits =
      rest > 0 ? load_word(text + period + 1) : last_word >> (8 * (word_bytes - fraction));
  const Word rest_digits = rest > 0 ? last_word >> (8 * (word_bytes - rest)) : 0;
  if (static_cast<std::size_t>(run_of_digits(first_digits)) < first_part) return false;
  if (rest > 0 && static_cast<std::size_t>(run_of_digits(rest_digits)) < rest) return false;
  if (whole + fraction > static_cast<std::size_t>(most_digits)) return false;

  std::uint64_t mantissa =
      digits_value(whole_digits, whole) * decimal::integer_powers_of_ten[fraction] +
      digits_value(first_digits, first_part) * decimal::integer_powers_of_ten[rest];
  if (rest > 0) mantissa += digits_value(rest_digits, rest);
  number = {mantissa, static_cast<int>(fraction), lead == '-'};
  return true;
}

// The value of the number and its cell; false where the conversion fails.
bool value_and_cell(const FixedPoint& number, double& value, decimal::ValueCell& cell) {
  // As the value scanner converts the same digits: at most 19 of them, so
  // the conversion cannot fail.
  if (!decimal::to_binary(number.mantissa, -number.fraction, number.negative, value)) return false;
  cell = decimal::fixed_point_cell(number.mantissa, number.fraction, number.negative, value);
  return true;
}

}  // namespace

// Never inlined: its caller's loop ends up in main, which the compiler builds
// as code that runs once, for size (a division by a constant there becomes a
// divide instruction), while this runs once per component.
[[gnu::noinline]] bool FixedPointRecords::take(RecordReader& input, double& value,
                                               decimal::ValueCell& cell) {
  // The length the last record had: where the shape holds over it, no line
  // feed stands among its bytes, and the one after them ends the record.
  const char* record = length_ != 0 ? input.predicted_record(length_) : nullptr;
  FixedPoint number;
  if (record == nullptr || (!read_laid_out(record, length_, period_, number) &&
                            !read_fixed_point(record, length_, number, period_))) {
    // Where the next record's line feed stands, among the bytes read.
    std::size_t length = 1;
    while (length <= longest_record && input.predicted_record(length) == nullptr) ++length;
    if (length > longest_record || length == length_) return false;
    length_ = length;
    record = input.predicted_record(length_);
    if (!read_fixed_point(record, length_, number, period_)) return false;
  }
  if (!value_and_cell(number, value, cell)) return false;
  input.take_predicted_record(length_);
  return true;
}

}  // namespace gradpack
