#pragma once

// The written exponent that ends a printed token, <sign>dd, by one look-up:
// the last three of the 16 digit values (bytes less '0') that end the token
// hold its sign and two digits, and nine of their bits name the exponent.
// The sets marked pext gather those bits from lanes 8 to 15, as one 64-bit
// word, with the mask below; the sets' kernels take the table.

#include <array>
#include <cstdint>

namespace gradpack::lanes {

// In lanes 8 to 15 as a little-endian word: bit 2 of lane 13 (the sign:
// '-' less '0' is 0xFD, '+' less '0' is 0xFB), then the low four bits of
// lane 14 (the first digit) and of lane 15 (the second). Gathered, they are
// the index below: bit 0 the sign (1 for '-'), bits 1 to 4 the first digit,
// bits 5 to 8 the second.
inline constexpr std::uint64_t written_exponent_bits = 0x0F0F'0400'0000'0000ULL;

inline constexpr int written_exponent_indices = 1 << 9;

// The exponent of each index; the indices of nibbles above 9 come from no
// printed token (its shape check refuses every non-digit byte) and hold 0.
inline constexpr std::array<std::int8_t, written_exponent_indices> written_exponents = [] {
  std::array<std::int8_t, written_exponent_indices> table{};
  for (int index = 0; index < written_exponent_indices; ++index) {
    const int first = (index >> 1) & 0xF;
    const int second = (index >> 5) & 0xF;
    if (first > 9 || second > 9) continue;
    const int magnitude = first * 10 + second;
    table[static_cast<std::size_t>(index)] =
        static_cast<std::int8_t>((index & 1) != 0 ? -magnitude : magnitude);
  }
  return table;
}();

}  // namespace gradpack::lanes
