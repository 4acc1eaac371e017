#pragma once

// Fixed-capacity unsigned multiword integers: the exact arithmetic behind the
// power-of-ten tables and the exact rounding to an integer. Everything here is
// constexpr so that the tables are built by the compiler with the same
// arithmetic that the exact rounding uses at run time. Words are
// little-endian (w[0] is the least significant).

#include <bit>
#include <cstdint>

#include "decimal/uint128.h"

namespace gradpack::decimal {

struct Multiword {
  // 20 words hold 1280 bits; the largest number formed anywhere is below
  // 2^900 (the reciprocal seed 2^896 while the tables are built, and the
  // numerator of the exact rounding, which stays under 2^41 times 5^297 or
  // 2^41 times 2^760).
  static constexpr int capacity = 20;

  std::uint64_t w[capacity] = {};
  int size = 0;  // words in use; w[size - 1] != 0 unless size == 0

  static constexpr Multiword from(std::uint64_t value) {
    Multiword result;
    result.w[0] = value;
    result.size = value != 0 ? 1 : 0;
    return result;
  }

  constexpr bool is_zero() const { return size == 0; }

  constexpr int bit_length() const {
    if (size == 0) return 0;
    return 64 * (size - 1) + (64 - std::countl_zero(w[size - 1]));
  }

  constexpr bool bit(int index) const {
    int word = index / 64;
    if (word >= size) return false;
    return ((w[word] >> (index % 64)) & 1U) != 0;
  }

  constexpr void trim() {
    while (size > 0 && w[size - 1] == 0) --size;
  }

  constexpr void multiply(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      uint128 product = static_cast<uint128>(w[i]) * factor + carry;
      w[i] = static_cast<std::uint64_t>(product);
      carry = static_cast<std::uint64_t>(product >> 64);
    }
    if (carry != 0) w[size++] = carry;
    if (factor == 0) size = 0;
  }

  // Multiplies by 5^count.
  constexpr void multiply_pow5(int count) {
    constexpr std::uint64_t pow5_27 = 7450580596923828125ULL;  // largest power of 5 below 2^64
    while (count >= 27) {
      multiply(pow5_27);
      count -= 27;
    }
    std::uint64_t rest = 1;
    for (int i = 0; i < count; ++i) rest *= 5;
    if (rest != 1) multiply(rest);
  }

  // Divides by a nonzero divisor below 2^64, returns the remainder.
  constexpr std::uint64_t divide(std::uint64_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
      uint128 part = (static_cast<uint128>(remainder) << 64) | w[i];
      w[i] = static_cast<std::uint64_t>(part / divisor);
      remainder = static_cast<std::uint64_t>(part % divisor);
    }
    trim();
    return remainder;
  }

  constexpr void shift_left(int count) {
    if (size == 0 || count == 0) return;
    int words = count / 64;
    int bits = count % 64;
    int top = size + words;
    w[top] = 0;
    for (int i = size - 1; i >= 0; --i) {
      if (bits != 0) w[i + words + 1] |= w[i] >> (64 - bits);
      w[i + words] = w[i] << bits;
    }
    for (int i = 0; i < words; ++i) w[i] = 0;
    size = top + 1;
    trim();
  }

  constexpr void shift_right_one() {
    for (int i = 0; i < size; ++i) {
      std::uint64_t next = i + 1 < size ? w[i + 1] : 0;
      w[i] = (w[i] >> 1) | (next << 63);
    }
    trim();
  }

  // The 128 bits that start at bit `low` (bits beyond the top read as 0).
  constexpr uint128 bits_from(int low) const {
    int word = low / 64;
    int shift = low % 64;
    auto at = [this](int index) -> std::uint64_t { return index < size ? w[index] : 0; };
    uint128 result = (static_cast<uint128>(at(word + 1)) << 64) | at(word);
    if (shift != 0) {
      result >>= shift;
      result |= static_cast<uint128>(at(word + 2)) << (128 - shift);
    }
    return result;
  }

  // True when any bit below `count` is set.
  constexpr bool any_below(int count) const {
    for (int i = 0; i < size && 64 * i < count; ++i) {
      int span = count - 64 * i;
      std::uint64_t mask = span >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << span) - 1);
      if ((w[i] & mask) != 0) return true;
    }
    return false;
  }

  // Requires *this >= other.
  constexpr void subtract(const Multiword& other) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < size; ++i) {
      std::uint64_t subtrahend = i < other.size ? other.w[i] : 0;
      std::uint64_t difference = w[i] - subtrahend - borrow;
      borrow = (w[i] < subtrahend || (w[i] == subtrahend && borrow != 0)) ? 1 : 0;
      w[i] = difference;
    }
    trim();
  }
};

// -1, 0 or +1 as a is below, equal to or above b.
constexpr int compare(const Multiword& a, const Multiword& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace gradpack::decimal
