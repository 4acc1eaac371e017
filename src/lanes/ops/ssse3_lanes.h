#pragma once

// The lane steps in SSSE3 instructions (x86-64): 16 bytes in one register.
// Stands inside the region of a set of SSSE3 or a wider set
// (set_region.h), for a processor that has it.

struct Ssse3Lanes {
  using Bytes = __m128i;

  static constexpr std::size_t class_step = 16;
  using ClassBits = std::uint32_t;

  GRADPACK_LANE_STEP Bytes load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
  }

  // The bytes at `p` as digit values (a digit's byte less '0'), modulo 256.
  GRADPACK_LANE_STEP Bytes digit_values_at(const char* p) {
    return _mm_sub_epi8(load(p), _mm_set1_epi8('0'));
  }

  // Which of 16 byte values are digit values (0 to 9), one bit each.
  GRADPACK_LANE_STEP std::uint32_t digit_lanes(Bytes values) {
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
  }

  // Which of 16 bytes are zero, one bit each.
  GRADPACK_LANE_STEP std::uint32_t zero_lanes(Bytes values) {
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(values, _mm_setzero_si128())));
  }

  // Which of 16 bytes are blanks, one bit each.
  GRADPACK_LANE_STEP std::uint32_t blank_lanes(Bytes text) {
    return zero_lanes(_mm_xor_si128(text, _mm_set1_epi8(' ')));
  }

  // The lanes of `values` in the given order.
  GRADPACK_LANE_STEP Bytes select(Bytes values, const LaneOrder& order) {
    return _mm_shuffle_epi8(values, load(order.lane));
  }

  // The `valid` (1 to 15) bytes before `end` moved to the front lanes, zeros
  // (not blanks) after them; the 16 bytes before `end` are read.
  GRADPACK_LANE_STEP Bytes last_bytes_in_front(const char* end, int valid) {
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i past = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(valid - 1)));
    const __m128i order =
        _mm_or_si128(_mm_add_epi8(lane, _mm_set1_epi8(static_cast<char>(16 - valid))), past);
    return _mm_shuffle_epi8(load(end - 16), order);
  }

  // One bit for each of the class_step bytes at `text` whose classes, by
  // `classes`, share none with the byte of `allowed` at its place.
  GRADPACK_LANE_STEP ClassBits rejected_classes(const char* text, const unsigned char* allowed,
                                                const NibbleClasses& classes) {
    const __m128i bytes = load(text);
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
    const __m128i found = _mm_and_si128(
        _mm_shuffle_epi8(load(classes.by_high.lane), high),
        _mm_shuffle_epi8(load(classes.by_low.lane), _mm_and_si128(bytes, low_nibbles)));
    return zero_lanes(_mm_and_si128(found, load(allowed)));
  }

  // The numbers whose digits are the first and the last eight byte values.
  GRADPACK_LANE_STEP EightDigitHalves sixteen_digits_halves(Bytes values) {
    const std::uint64_t both = joined_pairs(
        values, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1),
        _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1), 10000);  // every four below 10000
    return {both & 0xFFFFFFFFULL, both >> 32};
  }

  // Four groups of three digit values, lanes 4g to 4g + 2 holding group g's
  // digits (the first the most significant) and lane 4g + 3 a zero, as the
  // numbers of the groups packed ten bits each, group 0 in the highest.
  GRADPACK_LANE_STEP std::uint64_t three_digit_groups(Bytes values) {
    const std::uint64_t both = joined_pairs(
        values, _mm_setr_epi8(100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1, 0),
        _mm_set1_epi16(1), 1024);  // every group below 1000
    return (both & 0xFFFFFFFFULL) << 20 | both >> 32;
  }

  // Lanes 14 and 15, lane 14 in the low byte.
  GRADPACK_LANE_STEP unsigned last_two_lanes(Bytes values) {
    return static_cast<unsigned>(_mm_extract_epi16(values, 7));
  }

  // The text of three groups of four digits (each below 10^4), the first
  // the most significant, to out[0, 12); out[12, 16) gets scratch. Each
  // group in four 16-bit lanes: in lane j a group g becomes
  // floor(g / 10^(3-j)) by two high-half multiplications (4g times a
  // reciprocal, then a power of two standing for a shift, each lane its
  // own); the digit is that less ten times the lane before it.
  GRADPACK_LANE_STEP void put_digit_groups(char* out, std::uint64_t first, std::uint64_t second,
                                           std::uint64_t third) {
    const __m128i reciprocals = load(reciprocal_lanes);
    const __m128i shifts = load(shift_lanes);
    const __m128i groups =
        _mm_cvtsi64_si128(static_cast<long long>(first | (second << 16) | (third << 32)));
    const __m128i pairs = _mm_unpacklo_epi16(groups, groups);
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

 private:
  // For lanes 0 to 3 of each group of put_digit_groups: about
  // 2^(16 + s) / (4 * 10^(3-j)), and 2^(16 - s), with s = 11, 8, 5 and 1.
  alignas(16) static constexpr std::uint16_t reciprocal_lanes[8] = {33555, 41944, 52429, 32768,
                                                                    33555, 41944, 52429, 32768};
  alignas(16) static constexpr std::uint16_t shift_lanes[8] = {32, 256, 2048, 32768,
                                                               32, 256, 2048, 32768};

  // The byte values weighed in pairs (`byte_weights`), the pairs in pairs
  // (`pair_weights`), each sum below 2^15, and those in pairs again, the
  // first times `first_weight`: the first two of the four results, the
  // first in the low 32 bits.
  GRADPACK_LANE_STEP std::uint64_t joined_pairs(Bytes values, __m128i byte_weights,
                                                __m128i pair_weights, short first_weight) {
    const __m128i fours = _mm_madd_epi16(_mm_maddubs_epi16(values, byte_weights), pair_weights);
    const __m128i packed = _mm_packs_epi32(fours, fours);
    const __m128i joined = _mm_madd_epi16(packed, _mm_set1_epi32(first_weight | 1 << 16));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(joined));
  }
};
