#pragma once

// The printed shape of a value, [sign]d.<k digits>E<sign>dd, as tables of
// the lanes where each part stands, by the token's length: what every set
// of lane steps reads the shape by.

#include <array>
#include <cstddef>
#include <cstdint>

#include "decimal/field_digits.h"
#include "lanes/lane_order.h"

namespace gradpack::lanes {

// The shape row lines print their values in, [sign]d.<k digits>E<sign>dd,
// is known by the length n of the token without its sign (k = n - 6): every
// byte then has its place counted from the token's end. `tail` is the 16
// bytes that end with the token (bytes before it included when n < 16);
// for n > 16, `head` is the 16 bytes from its first digit.
inline constexpr int shortest_printed = 7;  // d.dE+dd
inline constexpr int longest_in_tail = 16;  // d.<10 digits>E+dd
inline constexpr int longest_printed = 24;  // 18 digits after the period
// For n > 16 the last 12 digits after the period (11 when n is 17) stand in
// the tail, the others in the head.
// Those are the lanes before the exponent letter, its sign and its two digits.
inline constexpr int lanes_before_exponent = 16 - 4;
inline constexpr int most_fraction_digits_in_tail = lanes_before_exponent;
// For n from 18 on, the first digits of the head taken as a value cell's.
inline constexpr int head_cell_digits = decimal::field_digits;
static_assert(head_cell_digits + 1 <= 16, "the head's cell digits and its period are in one load");

struct PrintedShape {
  LaneOrder tail_mantissa;  // the mantissa's digits of the tail, moved to its last lanes
  // For n up to longest_in_tail (at most 11 digits): the mantissa's digits,
  // zeros after them, as twelve digits in four groups of three, digit i in
  // lane 4 * (i / 3) + i % 3 (what three_digit_groups reads).
  LaneOrder tail_groups;
  LaneOrder head_mantissa;  // those of the head (n > 16), likewise
  // For n from 18 on (13 to 19 digits): the first twelve digits of the head
  // in four groups of three, as tail_groups; and the digits after them in
  // lanes 8 on of the tail, zeros after them, so that lanes 8 to 15 read as
  // those digits padded to seven, times ten.
  LaneOrder head_groups;
  LaneOrder tail_rest;
  std::uint32_t tail_digits;    // lanes of the tail that hold digits
  std::uint32_t head_digits;    // and of the head
  int fraction_digits_in_tail;  // n > 16
};

constexpr PrintedShape printed_shape(int n) {
  PrintedShape shape{};
  for (unsigned char& l : shape.tail_mantissa.lane) l = no_lane;
  for (unsigned char& l : shape.head_mantissa.lane) l = no_lane;
  for (unsigned char& l : shape.tail_groups.lane) l = no_lane;
  for (unsigned char& l : shape.head_groups.lane) l = no_lane;
  for (unsigned char& l : shape.tail_rest.lane) l = no_lane;
  const int k = n - 6;
  const auto group_lane = [](int i) { return 4 * (i / 3) + i % 3; };
  if (n >= longest_in_tail + 2) {
    // Digit i of the head stands in lane i, the period aside.
    for (int i = 0; i < head_cell_digits; ++i) {
      shape.head_groups.lane[group_lane(i)] = static_cast<unsigned char>(i == 0 ? 0 : i + 1);
    }
    // The last of the n - 17 digits after the twelfth stands in the tail's
    // last lane before the exponent letter, its sign and its two digits.
    const int rest = n - 17;
    for (int j = 0; j < rest; ++j) {
      shape.tail_rest.lane[8 + j] = static_cast<unsigned char>(lanes_before_exponent - rest + j);
    }
  }
  if (n <= longest_in_tail) {
    const int first = 16 - n;
    shape.tail_groups.lane[group_lane(0)] = static_cast<unsigned char>(first);
    for (int i = 1; i <= k; ++i)
      shape.tail_groups.lane[group_lane(i)] = static_cast<unsigned char>(first + 1 + i);
  }
  // The exponent's digits end the token.
  shape.tail_digits = (1U << 14) | (1U << 15);
  if (n <= longest_in_tail) {
    const int first = 16 - n;  // the lane of the digit before the period
    const int digits = k + 1;
    shape.tail_mantissa.lane[16 - digits] = static_cast<unsigned char>(first);
    shape.tail_digits |= 1U << first;
    for (int i = 1; i <= k; ++i) {
      shape.tail_mantissa.lane[16 - digits + i] = static_cast<unsigned char>(first + 1 + i);
      shape.tail_digits |= 1U << (first + 1 + i);
    }
  } else {
    const int in_tail = k < most_fraction_digits_in_tail ? k : most_fraction_digits_in_tail;
    shape.fraction_digits_in_tail = in_tail;
    for (int i = 0; i < in_tail; ++i) {
      const int lane = most_fraction_digits_in_tail - in_tail + i;
      shape.tail_mantissa.lane[16 - in_tail + i] = static_cast<unsigned char>(lane);
      shape.tail_digits |= 1U << lane;
    }
    const int in_head = k - in_tail;  // 0 to 6
    const int head_digits = in_head + 1;
    shape.head_mantissa.lane[16 - head_digits] = 0;
    for (int i = 1; i <= in_head; ++i) {
      shape.head_mantissa.lane[16 - head_digits + i] = static_cast<unsigned char>(1 + i);
    }
    shape.head_digits = 1U;
    for (int lane = 2; lane < 16 && lane < k + 2; ++lane) shape.head_digits |= 1U << lane;
  }
  return shape;
}

constexpr auto make_printed_shapes() {
  std::array<PrintedShape, longest_printed + 1> shapes{};
  for (int n = shortest_printed; n <= longest_printed; ++n) {
    shapes[static_cast<std::size_t>(n)] = printed_shape(n);
  }
  return shapes;
}

inline constexpr auto printed_shapes = make_printed_shapes();

struct PrintedValue {
  std::uint64_t mantissa;
  int scale;  // the value is mantissa * 10^scale
};

// The first twelve digits and the digits after them of a token of 18 or
// more bytes: the twelve as four groups of three packed as a value cell
// holds them, the rest padded to seven digits (what
// the 17-digit rule of decimal/cell_rules.h takes).
struct PrintedLongDigits {
  std::uint64_t packed_groups;
  std::uint64_t rest_seven;
};

}  // namespace gradpack::lanes
