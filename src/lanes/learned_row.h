#pragma once

// What the row layout learns from a row field (input/row_layout.h) and the
// row steps read it by: the places of its values and the classes of bytes
// each of its bytes may hold.

#include <cstddef>
#include <cstdint>

#include "lanes/printed_classes.h"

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
};

}  // namespace gradpack::lanes
