#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(GRADPACK_PLAIN_LANES)
#include <emmintrin.h>
#endif

namespace gradpack {

// Writes the 12 decimal digits of `digits` (below 10^12, leading zeros
// included) to out[0, 12); out[12, 16) is overwritten with scratch.
inline void put_twelve_digits(char* out, std::uint64_t digits);

namespace digit_text_detail {

inline constexpr std::uint64_t ten_to_4 = 10000;
inline constexpr std::uint64_t ten_to_8 = 100000000;
// For lanes 0 to 3 of each group: about 2^(16 + s) / (4 * 10^(3-j)), and
// 2^(16 - s), with s = 11, 8, 5 and 1.
alignas(16) inline constexpr std::uint16_t reciprocal_lanes[8] = {33555, 41944, 52429, 32768,
                                                                  33555, 41944, 52429, 32768};
alignas(16) inline constexpr std::uint16_t shift_lanes[8] = {32, 256, 2048, 32768,
                                                             32, 256, 2048, 32768};

// Twelve digits as three groups of four, most significant first.
struct DigitGroups {
  std::uint64_t first, second, third;
};

inline DigitGroups split_into_groups(std::uint64_t digits) {
  const std::uint64_t first = digits / ten_to_8;
  const std::uint64_t rest = digits - first * ten_to_8;
  const std::uint64_t second = rest / ten_to_4;
  return {first, second, rest - second * ten_to_4};
}

inline void put_digit_groups(char* out, DigitGroups groups);

}  // namespace digit_text_detail

#if defined(__SSE2__) && !defined(GRADPACK_PLAIN_LANES)

// Three groups of four digits, each group in four 16-bit lanes. In lane j a
// group g becomes floor(g / 10^(3-j)) by two high-half multiplications (4g
// times a reciprocal, then a power of two standing for a shift, each lane
// its own); the digit is that less ten times the lane before it.
inline void digit_text_detail::put_digit_groups(char* out, DigitGroups digit_groups) {
  const auto [first, second, third] = digit_groups;
  const __m128i groups =
      _mm_cvtsi64_si128(static_cast<long long>(first | (second << 16) | (third << 32)));
  const __m128i pairs = _mm_unpacklo_epi16(groups, groups);
  const __m128i reciprocals = _mm_load_si128(reinterpret_cast<const __m128i*>(reciprocal_lanes));
  const __m128i shifts = _mm_load_si128(reinterpret_cast<const __m128i*>(shift_lanes));
  const auto digit_values = [&](__m128i group_lanes) {
    const __m128i quotients =
        _mm_mulhi_epu16(_mm_mulhi_epu16(_mm_slli_epi16(group_lanes, 2), reciprocals), shifts);
    return _mm_sub_epi16(quotients,
                         _mm_mullo_epi16(_mm_slli_epi64(quotients, 16), _mm_set1_epi16(10)));
  };
  const __m128i low = digit_values(_mm_unpacklo_epi32(pairs, pairs));
  const __m128i high = digit_values(_mm_unpackhi_epi32(pairs, pairs));
  const __m128i text = _mm_add_epi8(_mm_packus_epi16(low, high), _mm_set1_epi8('0'));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
}

#else

namespace digit_text_detail {

// Two groups of four digits (each below 10^4) as eight digit values, one per
// byte, `first` in the four lowest: each group split into hundreds, each
// hundred into tens, by multiplications with reciprocals that are exact
// below these bounds.
inline std::uint64_t eight_digit_values(std::uint64_t first, std::uint64_t second) {
  const std::uint64_t groups = first | (second << 32);
  const std::uint64_t hundreds_high = ((groups * 10486) >> 20) & ((0x7FULL << 32) | 0x7FULL);
  const std::uint64_t hundreds_low = groups - 100 * hundreds_high;
  const std::uint64_t hundreds = (hundreds_low << 16) + hundreds_high;
  std::uint64_t tens = ((hundreds * 103) >> 10) & 0x000F000F000F000FULL;
  tens += (hundreds - 10 * tens) << 8;
  return tens;
}

}  // namespace digit_text_detail

// The SSE2 steps' order on 64-bit words: three groups of four digits, two
// words of digit values, '0' added to each byte.
inline void digit_text_detail::put_digit_groups(char* out, DigitGroups digit_groups) {
  static_assert(std::endian::native == std::endian::little,
                "the digits are stored as little-endian words");
  const auto [first, second, third] = digit_groups;
  constexpr std::uint64_t zeros = 0x3030303030303030ULL;
  const std::uint64_t words[2] = {eight_digit_values(first, second) + zeros,
                                  eight_digit_values(third, 0) + zeros};
  std::memcpy(out, words, sizeof words);
}

#endif

inline void put_twelve_digits(char* out, std::uint64_t digits) {
  digit_text_detail::put_digit_groups(out, digit_text_detail::split_into_groups(digits));
}

}  // namespace gradpack
