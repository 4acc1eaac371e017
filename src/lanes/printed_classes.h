#pragma once

// The classes of the bytes a printed row field holds, one bit each, and
// their look-up by a byte's two halves, built from the alphabet at compile
// time.

#include "lanes/lane_order.h"

namespace gradpack::lanes {

inline constexpr unsigned char digit_class = 1;
inline constexpr unsigned char period_class = 2;
inline constexpr unsigned char exponent_letter_class = 4;
inline constexpr unsigned char sign_class = 8;
inline constexpr unsigned char blank_class = 16;

// The class of each byte of the printed alphabet; 0 for any other byte.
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

// Each entry the classes of the alphabet's bytes with those four bits.
constexpr NibbleClasses make_nibble_classes() {
  NibbleClasses tables{};
  for (int byte = 0; byte < 256; ++byte) {
    const unsigned char found = class_of(static_cast<unsigned char>(byte));
    tables.by_high.lane[byte >> 4] |= found;
    tables.by_low.lane[byte & 15] |= found;
  }
  return tables;
}

inline constexpr NibbleClasses printed_classes = make_nibble_classes();

// The two look-ups give every byte its own class and no other.
constexpr bool nibbles_give_each_class() {
  for (int byte = 0; byte < 256; ++byte) {
    if ((printed_classes.by_high.lane[byte >> 4] & printed_classes.by_low.lane[byte & 15]) !=
        class_of(static_cast<unsigned char>(byte))) {
      return false;
    }
  }
  return true;
}
static_assert(nibbles_give_each_class(), "the nibble tables tell the alphabet's classes apart");

}  // namespace gradpack::lanes
