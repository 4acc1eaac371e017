#pragma once

// The vector steps of the scanner's fast paths: 16 bytes held as lanes and
// the few operations on them that the paths use. On x86-64 they are SSSE3
// instructions, taken when the processor has them; elsewhere, or when the
// build asks for it (GRADPACK_PORTABLE_LANES), plain C++ on 16 bytes, which
// every processor runs and the compiler vectorises where it can.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && !defined(GRADPACK_PORTABLE_LANES)
#define GRADPACK_X86_LANES 1
#include <immintrin.h>
#define GRADPACK_VECTOR __attribute__((target("ssse3")))
#else
#define GRADPACK_VECTOR
#endif

namespace gradpack::scan {

// The value of eight digit values, one per byte, the first in the lowest.
inline std::uint32_t eight_digits(std::uint64_t values) {
  values = values * 10 + (values >> 8);  // pairs in the low byte of each 16 bits
  constexpr std::uint64_t low_pairs = 0x000000FF000000FFULL;
  values = (((values & low_pairs) * (100 + (1000000ULL << 32))) +
            (((values >> 16) & low_pairs) * (1 + (10000ULL << 32)))) >>
           32;
  return static_cast<std::uint32_t>(values);
}

// A lane order for select_lanes: the lane to take into each lane, or
// no_lane for a zero.
struct LaneOrder {
  unsigned char lane[16];
};
inline constexpr unsigned char no_lane = 0x80;

#if defined(GRADPACK_X86_LANES)

using ByteLanes = __m128i;

// Whether this processor has the vector steps.
inline bool cpu_has_vectors() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

GRADPACK_VECTOR inline __m128i load_lanes(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The bytes at `p` as digit values (a digit's byte less '0').
GRADPACK_VECTOR inline __m128i digit_values_at(const char* p) {
  return _mm_sub_epi8(load_lanes(p), _mm_set1_epi8('0'));
}

// Which of 16 byte values are digit values (0 to 9), one bit each.
GRADPACK_VECTOR inline std::uint32_t digit_lanes(__m128i values) {
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
}

// Which of 16 bytes are blanks, one bit each.
GRADPACK_VECTOR inline std::uint32_t blank_lanes(__m128i text) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8(' '))));
}

// Which of 16 bytes are zero, one bit each.
GRADPACK_VECTOR inline std::uint32_t zero_lanes(__m128i values) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(values, _mm_setzero_si128())));
}

GRADPACK_VECTOR inline __m128i and_lanes(__m128i a, __m128i b) { return _mm_and_si128(a, b); }

// The lanes of `values` in the given order.
GRADPACK_VECTOR inline __m128i select_lanes(__m128i values, const LaneOrder& order) {
  return _mm_shuffle_epi8(values, load_lanes(order.lane));
}

// The `valid` (1 to 15) bytes before `end` moved to the front lanes, zeros
// (not blanks) after them; the 16 bytes before `end` are read.
GRADPACK_VECTOR inline __m128i last_bytes_in_front(const char* end, int valid) {
  const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i past = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(valid - 1)));
  const __m128i order =
      _mm_or_si128(_mm_add_epi8(lane, _mm_set1_epi8(static_cast<char>(16 - valid))), past);
  return _mm_shuffle_epi8(tail, order);
}

// For each byte, the entry of `by_high` chosen by its high four bits and
// that of `by_low` chosen by its low four bits, the two combined by "and".
GRADPACK_VECTOR inline __m128i classes_by_nibbles(__m128i text, const LaneOrder& by_high,
                                                  const LaneOrder& by_low) {
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(text, 4), low_nibbles);
  const __m128i low = _mm_and_si128(text, low_nibbles);
  return _mm_and_si128(_mm_shuffle_epi8(load_lanes(by_high.lane), high),
                       _mm_shuffle_epi8(load_lanes(by_low.lane), low));
}

// The number whose digits are the 16 byte values, the first the most significant.
GRADPACK_VECTOR inline std::uint64_t sixteen_digits_value(__m128i values) {
  const __m128i pairs =
      _mm_maddubs_epi16(values, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i packed = _mm_packs_epi32(fours, fours);  // every group below 10000
  const __m128i eights = _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  return (both & 0xFFFFFFFFULL) * 100000000ULL + (both >> 32);
}

// Lanes 14 and 15, lane 14 in the low byte.
GRADPACK_VECTOR inline unsigned last_two_lanes(__m128i values) {
  return static_cast<unsigned>(_mm_extract_epi16(values, 7));
}

#else

static_assert(std::endian::native == std::endian::little,
              "the lanes are read as little-endian words");

struct ByteLanes {
  unsigned char lane[16];
};

inline constexpr bool cpu_has_vectors() { return true; }

inline ByteLanes load_lanes(const void* p) {
  ByteLanes lanes;
  std::memcpy(lanes.lane, p, sizeof lanes.lane);
  return lanes;
}

inline ByteLanes digit_values_at(const char* p) {
  ByteLanes lanes = load_lanes(p);
  for (unsigned char& l : lanes.lane) l = static_cast<unsigned char>(l - '0');
  return lanes;
}

inline std::uint32_t digit_lanes(ByteLanes values) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(values.lane[i] <= 9) << i;
  return bits;
}

inline std::uint32_t blank_lanes(ByteLanes text) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(text.lane[i] == ' ') << i;
  return bits;
}

inline std::uint32_t zero_lanes(ByteLanes values) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(values.lane[i] == 0) << i;
  return bits;
}

inline ByteLanes and_lanes(ByteLanes a, ByteLanes b) {
  for (int i = 0; i < 16; ++i) a.lane[i] &= b.lane[i];
  return a;
}

inline ByteLanes select_lanes(ByteLanes values, const LaneOrder& order) {
  ByteLanes selected;
  for (int i = 0; i < 16; ++i) {
    const unsigned char from = order.lane[i];
    selected.lane[i] = (from & no_lane) != 0 ? 0 : values.lane[from & 0x0F];
  }
  return selected;
}

inline ByteLanes last_bytes_in_front(const char* end, int valid) {
  ByteLanes lanes{};
  std::memcpy(lanes.lane, end - valid, static_cast<std::size_t>(valid));
  return lanes;
}

inline ByteLanes classes_by_nibbles(ByteLanes text, const LaneOrder& by_high,
                                    const LaneOrder& by_low) {
  for (unsigned char& l : text.lane) {
    l = static_cast<unsigned char>(by_high.lane[l >> 4] & by_low.lane[l & 0x0F]);
  }
  return text;
}

inline std::uint64_t sixteen_digits_value(ByteLanes values) {
  std::uint64_t first;
  std::uint64_t second;
  std::memcpy(&first, values.lane, sizeof first);
  std::memcpy(&second, values.lane + 8, sizeof second);
  return eight_digits(first) * 100000000ULL + eight_digits(second);
}

inline unsigned last_two_lanes(ByteLanes values) {
  return values.lane[14] | static_cast<unsigned>(values.lane[15]) << 8;
}

#endif

}  // namespace gradpack::scan
