#pragma once

// The vector steps of the scanner's fast paths: 16 bytes held as lanes and
// the few operations on them that the paths use. On x86-64 they are SSSE3
// instructions, taken when the processor has them; elsewhere, or when the
// build asks for it (GRADPACK_PORTABLE_LANES), plain C++ on two 64-bit words,
// each lane test done on eight bytes at once.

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

// The numbers whose digits are the first and the last eight of 16 digit values.
struct EightDigitHalves {
  std::uint64_t first;
  std::uint64_t last;
};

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

// The numbers whose digits are the first and the last eight byte values.
GRADPACK_VECTOR inline EightDigitHalves sixteen_digits_halves(__m128i values) {
  const __m128i pairs = _mm_maddubs_epi16(
      values, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i packed = _mm_packs_epi32(fours, fours);  // every group below 10000
  const __m128i eights =
      _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  return {both & 0xFFFFFFFFULL, both >> 32};
}

// The number whose digits are the 16 byte values, the first the most significant.
GRADPACK_VECTOR inline std::uint64_t sixteen_digits_value(__m128i values) {
  const EightDigitHalves halves = sixteen_digits_halves(values);
  return halves.first * 100000000ULL + halves.last;
}

// Four groups of three digit values, lanes 4g to 4g + 2 holding group g's
// digits (the first the most significant) and lane 4g + 3 a zero, as the
// numbers of the groups packed ten bits each, group 0 in the highest.
GRADPACK_VECTOR inline std::uint64_t three_digit_groups(__m128i values) {
  const __m128i pairs = _mm_maddubs_epi16(
      values, _mm_setr_epi8(100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1, 0));
  const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi16(1));
  const __m128i packed = _mm_packs_epi32(groups, groups);  // every group below 1000
  const __m128i joined = _mm_madd_epi16(packed, _mm_setr_epi16(1024, 1, 1024, 1, 1024, 1, 1024, 1));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(joined));
  return (both & 0xFFFFFFFFULL) << 20 | both >> 32;
}

// Lanes 14 and 15, lane 14 in the low byte.
GRADPACK_VECTOR inline unsigned last_two_lanes(__m128i values) {
  return static_cast<unsigned>(_mm_extract_epi16(values, 7));
}

// The wide steps: 32 bytes at once with AVX2, for the checks that run over
// whole fields. Chosen at run time by the processor's own report; a build
// with GRADPACK_NARROW_LANES keeps to the 16-byte steps, so that they stay
// tested on processors that have the wide ones.
#define GRADPACK_WIDE_VECTOR __attribute__((target("avx2")))

inline bool cpu_has_wide_vectors() {
#if defined(GRADPACK_NARROW_LANES)
  return false;
#else
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#endif
}

using WideLanes = __m256i;

GRADPACK_WIDE_VECTOR inline __m256i load_wide_lanes(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// classes_by_nibbles on 32 bytes, each half by the same two tables.
GRADPACK_WIDE_VECTOR inline __m256i wide_classes_by_nibbles(__m256i text, const LaneOrder& by_high,
                                                            const LaneOrder& by_low) {
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(text, 4), low_nibbles);
  const __m256i low = _mm256_and_si256(text, low_nibbles);
  const __m256i high_table = _mm256_broadcastsi128_si256(load_lanes(by_high.lane));
  const __m256i low_table = _mm256_broadcastsi128_si256(load_lanes(by_low.lane));
  return _mm256_and_si256(_mm256_shuffle_epi8(high_table, high),
                          _mm256_shuffle_epi8(low_table, low));
}

// Which of 32 bytes are zero, one bit each.
GRADPACK_WIDE_VECTOR inline std::uint32_t wide_zero_lanes(__m256i values) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(values, _mm256_setzero_si256())));
}

GRADPACK_WIDE_VECTOR inline __m256i and_wide_lanes(__m256i a, __m256i b) {
  return _mm256_and_si256(a, b);
}

#else

static_assert(std::endian::native == std::endian::little,
              "the lanes are read as little-endian words");

// The 16 bytes as two words, lane 0 in the lowest byte of the first; the
// tests of every lane at once are done on the words.
struct ByteLanes {
  std::uint64_t word[2];
};

namespace lane_words {

constexpr std::uint64_t each_byte(unsigned char value) { return 0x0101010101010101ULL * value; }
inline constexpr std::uint64_t top_bits = each_byte(0x80);

// Byte i of a word whose bytes hold at most their top bit, as bit i.
inline std::uint32_t gathered(std::uint64_t top) {
  return static_cast<std::uint32_t>((top * 0x0002040810204081ULL) >> 56);
}
inline std::uint32_t gathered(const ByteLanes& top) {
  return gathered(top.word[0]) | gathered(top.word[1]) << 8;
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

}  // namespace lane_words

inline constexpr bool cpu_has_vectors() { return true; }

// No wide steps in plain C++: the 16-byte ones serve.
#define GRADPACK_WIDE_VECTOR
inline constexpr bool cpu_has_wide_vectors() { return false; }

inline ByteLanes load_lanes(const void* p) {
  ByteLanes lanes;
  std::memcpy(lanes.word, p, sizeof lanes.word);
  return lanes;
}

inline ByteLanes digit_values_at(const char* p) {
  ByteLanes lanes = load_lanes(p);
  for (std::uint64_t& w : lanes.word) w = lane_words::bytes_less(w, '0');
  return lanes;
}

inline std::uint32_t digit_lanes(ByteLanes values) {
  return lane_words::gathered(ByteLanes{
      {lane_words::bytes_below_ten(values.word[0]), lane_words::bytes_below_ten(values.word[1])}});
}

inline std::uint32_t zero_lanes(ByteLanes values) {
  return lane_words::gathered(
      ByteLanes{{lane_words::zero_bytes(values.word[0]), lane_words::zero_bytes(values.word[1])}});
}

inline std::uint32_t blank_lanes(ByteLanes text) {
  const std::uint64_t blanks = lane_words::each_byte(' ');
  return zero_lanes(ByteLanes{{text.word[0] ^ blanks, text.word[1] ^ blanks}});
}

inline ByteLanes and_lanes(ByteLanes a, ByteLanes b) {
  return ByteLanes{{a.word[0] & b.word[0], a.word[1] & b.word[1]}};
}

inline ByteLanes select_lanes(ByteLanes values, const LaneOrder& order) {
  unsigned char from[16];
  unsigned char selected[16];
  std::memcpy(from, values.word, sizeof from);
  for (int i = 0; i < 16; ++i) {
    const unsigned char lane = order.lane[i];
    selected[i] = (lane & no_lane) != 0 ? 0 : from[lane & 0x0F];
  }
  return load_lanes(selected);
}

inline ByteLanes last_bytes_in_front(const char* end, int valid) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, end - valid, static_cast<std::size_t>(valid));
  return load_lanes(bytes);
}

inline ByteLanes classes_by_nibbles(ByteLanes text, const LaneOrder& by_high,
                                    const LaneOrder& by_low) {
  unsigned char bytes[16];
  std::memcpy(bytes, text.word, sizeof bytes);
  for (unsigned char& b : bytes) {
    b = static_cast<unsigned char>(by_high.lane[b >> 4] & by_low.lane[b & 0x0F]);
  }
  return load_lanes(bytes);
}

inline EightDigitHalves sixteen_digits_halves(ByteLanes values) {
  return {eight_digits(values.word[0]), eight_digits(values.word[1])};
}

inline std::uint64_t sixteen_digits_value(ByteLanes values) {
  const EightDigitHalves halves = sixteen_digits_halves(values);
  return halves.first * 100000000ULL + halves.last;
}

inline std::uint64_t three_digit_groups(ByteLanes values) {
  unsigned char bytes[16];
  std::memcpy(bytes, values.word, sizeof bytes);
  std::uint64_t packed = 0;
  for (int g = 0; g < 4; ++g) {
    const unsigned char* digit = bytes + 4 * g;
    packed = packed << 10 | (digit[0] * 100U + digit[1] * 10U + digit[2]);
  }
  return packed;
}

inline unsigned last_two_lanes(ByteLanes values) {
  return static_cast<unsigned>(values.word[1] >> 48);
}

#endif

}  // namespace gradpack::scan
