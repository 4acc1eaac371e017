#include "input/row_layout.h"

#include <bit>
#include <cstring>

#include "decimal/to_binary.h"
#include "input/printed_shape_reader.h"
#include "input/scan_token.h"
#include "input/value_scanner.h"

namespace gradpack::scan {
namespace {

// The classes of bytes a layout tells apart, one bit each.
constexpr unsigned char digit_class = 1;
constexpr unsigned char period_class = 2;
constexpr unsigned char exponent_letter_class = 4;
constexpr unsigned char sign_class = 8;
constexpr unsigned char blank_class = 16;

bool is_sign(char c) { return c == '-' || c == '+'; }

// Whether the token of `length` bytes at `token` has the printed shape, by
// the scanner's own reading of that shape.
GRADPACK_VECTOR bool has_printed_shape(const char* token, int length, const char* field_begin) {
  std::uint64_t mantissa = 0;
  int scale = 0;
  return printed_parts(token, length, field_begin, mantissa, scale);
}

}  // namespace

void RowLayout::learn(std::string_view field, int count) {
  size_ = 0;
  if (count < 1 || count > most_values || field.size() < 16 || field.size() > largest_field ||
      !cpu_has_vectors()) {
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
    if (!has_printed_shape(text + start, static_cast<int>(position - start), text)) return;

    for (std::size_t i = digits_at; i < position; ++i) accepted_[i] = digit_class;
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

namespace {

// The bytes of the printed shape and their classes.
constexpr unsigned char class_of(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return digit_class;
  switch (byte) {
    case '.':
      return period_class;
    case 'E':
    case 'e':
      return exponent_letter_class;
    case '+':
    case '-':
      return sign_class;
    case ' ':
      return blank_class;
    default:
      return 0;
  }
}

// The class bit of a byte as two look-ups, by its high and its low four
// bits, each the classes of the alphabet's bytes with those bits.
struct NibbleClasses {
  LaneOrder by_high;
  LaneOrder by_low;
};

constexpr NibbleClasses make_nibble_classes() {
  NibbleClasses tables{};
  for (int byte = 0; byte < 256; ++byte) {
    const unsigned char found = class_of(static_cast<unsigned char>(byte));
    tables.by_high.lane[byte >> 4] |= found;
    tables.by_low.lane[byte & 15] |= found;
  }
  return tables;
}

constexpr NibbleClasses nibble_classes = make_nibble_classes();
constexpr LaneOrder classes_by_high = nibble_classes.by_high;
constexpr LaneOrder classes_by_low = nibble_classes.by_low;

// The two look-ups give every byte its own class and no other.
constexpr bool nibbles_give_each_class() {
  for (int byte = 0; byte < 256; ++byte) {
    if ((classes_by_high.lane[byte >> 4] & classes_by_low.lane[byte & 15]) !=
        class_of(static_cast<unsigned char>(byte))) {
      return false;
    }
  }
  return true;
}
static_assert(nibbles_give_each_class(), "the nibble tables tell the alphabet's classes apart");

GRADPACK_VECTOR inline ByteLanes byte_classes(ByteLanes text) {
  return classes_by_nibbles(text, classes_by_high, classes_by_low);
}

// One bit for each of the 16 bytes at `text` whose class is not among those
// `accepted` allows.
GRADPACK_VECTOR inline std::uint32_t rejected_bytes(const char* text,
                                                    const unsigned char* accepted) {
  return zero_lanes(and_lanes(byte_classes(load_lanes(text)), load_lanes(accepted)));
}

// Whether any byte of the field's `size` (`width` or more) bytes is of a
// class its place does not accept, `width` bytes at a time by
// `rejected_at`, the last step ending at the field's end. Inlined into each
// caller, so that it takes the caller's instruction set.
template <std::size_t width, std::uint32_t (*rejected_at)(const char*, const unsigned char*)>
[[gnu::always_inline]] inline bool rejects_any_by(const char* text, const unsigned char* accepted,
                                                  std::size_t size) {
  std::uint32_t rejected = 0;
  std::size_t at = 0;
  for (; at + width <= size; at += width) rejected |= rejected_at(text + at, accepted + at);
  if (at < size) rejected |= rejected_at(text + size - width, accepted + size - width);
  return rejected != 0;
}

GRADPACK_VECTOR bool rejects_any(const char* text, const unsigned char* accepted,
                                 std::size_t size) {
  return rejects_any_by<16, rejected_bytes>(text, accepted, size);
}

#if defined(GRADPACK_X86_LANES)

GRADPACK_WIDE_VECTOR inline std::uint32_t rejected_wide(const char* text,
                                                        const unsigned char* accepted) {
  const WideLanes classes =
      wide_classes_by_nibbles(load_wide_lanes(text), classes_by_high, classes_by_low);
  return wide_zero_lanes(and_wide_lanes(classes, load_wide_lanes(accepted)));
}

// The same 32 bytes at a time, for fields of 32 bytes or more.
GRADPACK_WIDE_VECTOR bool rejects_any_wide(const char* text, const unsigned char* accepted,
                                           std::size_t size) {
  return rejects_any_by<32, rejected_wide>(text, accepted, size);
}

#else

bool rejects_any_wide(const char* text, const unsigned char* accepted, std::size_t size) {
  return rejects_any(text, accepted, size);
}

#endif

}  // namespace

template <typename Convert>
GRADPACK_VECTOR bool RowLayout::scan_with(std::string_view field, int count, int converted,
                                          Convert convert) const {
  const std::size_t size = size_;
  if (field.size() != size || count != count_ || size == 0 || !cpu_has_vectors()) return false;
  const char* const text = field.data();
  if (size >= 32 && cpu_has_wide_vectors() ? rejects_any_wide(text, accepted_, size)
                                           : rejects_any(text, accepted_, size)) {
    return false;
  }

  for (int j = 0; j < converted; ++j) {
    const Value& place = values_[j];
    // Every byte's class is checked above.
    const char* const digits = text + place.digits_at;
    if (!convert(digits, place.length, digit_values_at(digits + place.length - 16),
                 text[place.sign_at] == '-', j)) {
      return false;
    }
  }
  return true;
}

bool RowLayout::scan(std::string_view field, int count, decimal::ValueCell* targets,
                     int kept) const {
  // The vector steps are inlined only into code built for them, the
  // converters included.
  return scan_with(
      field, count, kept,
      [targets](const char* digits, int length, ByteLanes tail, bool negative, int j)
          GRADPACK_VECTOR {
            // d.<length - 6 digits>E<sign>dd: E is the written exponent plus one.
            // With a first digit other than 0 and at most twelve digits, its digits
            // are gathered from the lanes, and its two exponent digits keep it
            // inside the range of decimal cells.
            const int exponent = printed_exponent(tail, digits[length - 3]) + 1;
            const auto binary = [digits, length, tail, negative](double& value) GRADPACK_VECTOR {
              const PrintedValue parts = printed_value(digits, length, tail);
              return decimal::to_binary(parts.mantissa, parts.scale, negative, value);
            };
            if (length <= longest_in_tail && digits[0] != '0') [[likely]] {
              return decimal::to_cell<true>(
                  {printed_digit_groups(length, tail), 0, length - 5, exponent, negative}, binary,
                  targets[j]);
            }
            decimal::DecimalParts parts;
            if (length >= longest_in_tail + 2 && digits[0] != '0') {
              const PrintedLongDigits long_digits = printed_long_digits(digits, length, tail);
              parts = {long_digits.packed_groups, long_digits.rest_seven, length - 5, exponent,
                       negative};
            } else {
              const PrintedValue value = printed_value(digits, length, tail);
              parts = decimal::decimal_parts_of(value.mantissa, value.scale, negative);
            }
            return decimal::to_cell(parts, binary, targets[j]);
          });
}

void RowLayout::parse(std::string_view field, int count, decimal::ValueCell* targets, int kept) {
  if (scan(field, count, targets, kept)) return;
  decimal::ValueCell cells[most_values] = {};
  parse_values(field, count, cells);
  for (int j = 0; j < kept; ++j) targets[j] = cells[j];
  learn(field, count);
}

}  // namespace gradpack::scan
