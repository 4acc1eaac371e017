#pragma once

// Tests of the eight bytes of a 64-bit word at once, in plain C++: what the
// plain lane steps and the fixed-point records are read by.

#include <cstdint>

namespace gradpack::lanes {

namespace byte_words {

constexpr std::uint64_t each_byte(unsigned char value) { return 0x0101010101010101ULL * value; }
inline constexpr std::uint64_t top_bits = each_byte(0x80);

// Byte i of each word, whose bytes hold at most their top bit, as bit i
// (and 8 + i for the second).
inline std::uint32_t gathered(std::uint64_t first, std::uint64_t second) {
  const auto gather = [](std::uint64_t top) {
    return static_cast<std::uint32_t>((top * 0x0002040810204081ULL) >> 56);
  };
  return gather(first) | gather(second) << 8;
}

// The top bit of each byte that is zero (no carry leaves a byte).
inline std::uint64_t zero_bytes(std::uint64_t w) {
  return ~(((w & ~top_bits) + ~top_bits) | w) & top_bits;
}

// The top bit of each byte below ten.
inline std::uint64_t bytes_below_ten(std::uint64_t w) {
  return ~(((w & ~top_bits) + each_byte(0x76)) | w) & top_bits;
}

// Each byte less `value`, modulo 256.
inline std::uint64_t bytes_less(std::uint64_t w, unsigned char value) {
  const std::uint64_t y = each_byte(value);
  return ((w | top_bits) - (y & ~top_bits)) ^ ((w ^ ~y) & top_bits);
}

// The value of eight digit values, one per byte, the first in the lowest.
inline std::uint32_t eight_digits(std::uint64_t values) {
  values = values * 10 + (values >> 8);  // pairs in the low byte of each 16 bits
  constexpr std::uint64_t low_pairs = 0x000000FF000000FFULL;
  values = (((values & low_pairs) * (100 + (1000000ULL << 32))) +
            (((values >> 16) & low_pairs) * (1 + (10000ULL << 32)))) >>
           32;
  return static_cast<std::uint32_t>(values);
}

}  // namespace byte_words

}  // namespace gradpack::lanes
