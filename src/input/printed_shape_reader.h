#pragma once

// The printed shape of a value, [sign]d.<k digits>E<sign>dd, read with the
// vector steps of byte_lanes.h: what the scanner's fast paths share.

#include <array>
#include <cstddef>
#include <cstdint>

#include "decimal/exact_powers.h"
#include "input/byte_lanes.h"

namespace gradpack::scan {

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
inline constexpr int most_fraction_digits_in_tail = 12;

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
    for (int i = 0; i < 12; ++i) {
      shape.head_groups.lane[group_lane(i)] = static_cast<unsigned char>(i == 0 ? 0 : i + 1);
    }
    // The last of the n - 17 digits after the twelfth stands in lane 11 of
    // the tail, before the exponent letter, its sign and its two digits.
    const int rest = n - 17;
    for (int j = 0; j < rest; ++j) {
      shape.tail_rest.lane[8 + j] = static_cast<unsigned char>(12 - rest + j);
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

// The exponent that ends a printed token: its two digits are the last lanes
// of the tail (as digit values), `sign` the byte before them. Without a
// branch, since both signs are common.
GRADPACK_VECTOR inline int printed_exponent(ByteLanes tail, char sign) {
  const unsigned digits = last_two_lanes(tail);
  const auto magnitude = static_cast<int>((digits & 0xFF) * 10 + (digits >> 8));
  const int flip = -static_cast<int>(sign == '-');
  return (magnitude ^ flip) - flip;
}

struct PrintedValue {
  std::uint64_t mantissa;
  int scale;  // the value is mantissa * 10^scale
};

// The n (shortest_printed to longest_printed) bytes at `digits`, taken to
// read d.<n - 6 digits>E<sign>dd without a check, as their decimal parts;
// `tail` is digit_values_at(digits + n - 16).
GRADPACK_VECTOR inline PrintedValue printed_value(const char* digits, int n, ByteLanes tail) {
  const PrintedShape& shape = printed_shapes[static_cast<std::size_t>(n)];
  const char* const token_end = digits + n;
  std::uint64_t mantissa = sixteen_digits_value(select_lanes(tail, shape.tail_mantissa));
  if (n > longest_in_tail) {
    const ByteLanes head = digit_values_at(digits);
    mantissa += sixteen_digits_value(select_lanes(head, shape.head_mantissa)) *
                decimal::integer_powers_of_ten[shape.fraction_digits_in_tail];
  }
  return {mantissa, printed_exponent(tail, token_end[-3]) - (n - 6)};
}

// The mantissa of the n (shortest_printed to longest_in_tail) bytes at
// `digits`, taken to read d.<n - 6 digits>E<sign>dd without a check, as
// twelve digits (the first of them the token's first, zeros after its last)
// in four groups of three, packed as a value cell holds them; `tail` as for
// printed_value.
GRADPACK_VECTOR inline std::uint64_t printed_digit_groups(int n, ByteLanes tail) {
  const PrintedShape& shape = printed_shapes[static_cast<std::size_t>(n)];
  return three_digit_groups(select_lanes(tail, shape.tail_groups));
}

// The first twelve digits and the digits after them of the n (18 to
// longest_printed) bytes at `digits`, taken to read d.<n - 6 digits>E<sign>dd
// without a check: the twelve as four groups of three packed as a value cell
// holds them, the rest padded to seven digits (what
// decimal::to_rounded_decimal_cell_of_parts takes); `tail` as for
// printed_value.
struct PrintedLongDigits {
  std::uint64_t packed_groups;
  std::uint64_t rest_seven;
};

GRADPACK_VECTOR inline PrintedLongDigits printed_long_digits(const char* digits, int n,
                                                             ByteLanes tail) {
  const PrintedShape& shape = printed_shapes[static_cast<std::size_t>(n)];
  const ByteLanes head = digit_values_at(digits);
  return {three_digit_groups(select_lanes(head, shape.head_groups)),
          sixteen_digits_halves(select_lanes(tail, shape.tail_rest)).last / 10};
}

// A token of the printed shape as its decimal parts, every byte checked,
// with one or two vector loads and no loop or call. False when the token has
// another shape, or when the 16 bytes before its end reach outside the field.
GRADPACK_VECTOR inline bool printed_parts(const char* token, int length, const char* begin,
                                          std::uint64_t& mantissa, int& scale) {
  const int sign_length = static_cast<int>((token[0] == '-') | (token[0] == '+'));
  const int n = length - sign_length;
  if (n < shortest_printed || n > longest_printed || token + length - begin < 16) return false;
  const PrintedShape& shape = printed_shapes[static_cast<std::size_t>(n)];
  const char* const digits = token + sign_length;
  const char* const token_end = token + length;
  const ByteLanes tail = digit_values_at(token_end - 16);
  const char exponent_sign = token_end[-3];
  bool printed = ((digit_lanes(tail) & shape.tail_digits) == shape.tail_digits) &
                 (digits[1] == '.') & ((token_end[-4] | 0x20) == 'e') &
                 ((exponent_sign == '-') | (exponent_sign == '+'));
  const PrintedValue value = printed_value(digits, n, tail);
  if (n > longest_in_tail) {
    printed &= (digit_lanes(digit_values_at(digits)) & shape.head_digits) == shape.head_digits;
  }
  mantissa = value.mantissa;
  scale = value.scale;
  return printed;
}

}  // namespace gradpack::scan
