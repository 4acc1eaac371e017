#pragma once

// What the row layout learns from a row field (input/row_layout.h) and the
// row steps read it by: the places of its values and the classes of bytes
// each of its bytes may hold.

#include <cstddef>
#include <cstdint>

#include "lanes/printed_classes.h"
#include "lanes/printed_shape.h"

namespace gradpack::lanes {

struct LearnedRow {
  static constexpr std::size_t largest_field = 256;
  static constexpr int most_values = 8;

  struct Value {
    std::uint16_t digits_at;  // the digit before the period
    std::uint16_t sign_at;    // a place that holds '-' when the value is negative
    int length;               // from the first digit to the token's end
  };

  std::size_t size = 0;  // 0 until a layout is learned
  int count = 0;
  Value values[most_values] = {};
  // For each byte of the field, the classes of bytes it may hold (one bit
  // each: digit, period, exponent letter, sign, blank; printed_classes.h).
  alignas(16) unsigned char accepted[largest_field] = {};

  // For a set that gathers the digits of a whole row at once: set when the
  // field is 64 to 128 bytes long and every value of the layout has at most
  // twelve digits ending within 16 bytes of its first. The values go four to
  // a register of 64 lanes, 16 each: lanes 4g to 4g + 2 of a value take its
  // digits 3g to 3g + 2 (the first the most significant), as indices into
  // the field's first 64 bytes followed by its last 64; the lanes without a
  // digit are clear in `digit_lane_bits` and read as zeros. In the same
  // way `mark_lanes` gathers each value's marks into 8 lanes of its own:
  // its two exponent digits, the exponent's sign, the place of its sign and
  // its first digit.
  static constexpr std::size_t digits_at_once_shortest = 64;
  static constexpr std::size_t digits_at_once_longest = 128;
  static constexpr int longest_value_at_once = longest_in_tail;  // from the first digit on
  bool digits_at_once = false;
  alignas(64) unsigned char digit_lanes[2][64] = {};
  std::uint64_t digit_lane_bits[2] = {};
  static constexpr int mark_exponent_tens = 0, mark_exponent_units = 1, mark_exponent_sign = 2,
                       mark_sign = 3, mark_first_digit = 4;
  alignas(64) unsigned char mark_lanes[64] = {};
  std::uint64_t mark_lane_bits = 0;
};

}  // namespace gradpack::lanes
