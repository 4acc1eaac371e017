#pragma once

// The lane steps for processors with AVX-512 VBMI and BW (x86-64): those of
// AVX2, the bytes' classes checked 64 at a time, and the results records
// built whole two at a time. Stands inside the region of a set of AVX-512
// VBMI (set_region.h).

#include "lanes/ops/avx2_lanes.h"
#include "lanes/ops/avx512vbmi_records.h"

struct Avx512VbmiLanes : Avx2Lanes {
  using Narrower = Avx2Lanes;  // for fields shorter than class_step
  static constexpr std::size_t class_step = 64;
  using ClassBits = std::uint64_t;
  using Records = Avx512VbmiRecords;

  GRADPACK_LANE_STEP ClassBits rejected_classes(const char* text, const unsigned char* allowed,
                                                const NibbleClasses& classes) {
    const __m512i bytes = _mm512_loadu_si512(text);
    const __m512i low_nibbles = _mm512_set1_epi8(0x0F);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), low_nibbles);
    const __m512i found = _mm512_and_si512(
        _mm512_shuffle_epi8(_mm512_broadcast_i32x4(load(classes.by_high.lane)), high),
        _mm512_shuffle_epi8(_mm512_broadcast_i32x4(load(classes.by_low.lane)),
                            _mm512_and_si512(bytes, low_nibbles)));
    return _mm512_testn_epi8_mask(found, _mm512_loadu_si512(allowed));
  }

  // The digits of the first `count` (1 to 8) values of a row field of 64 to
  // 128 bytes at `text`, gathered by the row's digit lanes and bits
  // (learned_row.h), as each value's four groups of three packed as a value
  // cell holds them: groups[0, count) are assigned, and groups[count, 8)
  // hold scratch.
  GRADPACK_LANE_STEP void row_digit_groups(const char* text, std::size_t size,
                                           const unsigned char (&lanes)[2][64],
                                           const std::uint64_t (&lane_bits)[2], int count,
                                           std::uint64_t* groups) {
    const __m512i zero_digit = _mm512_set1_epi8('0');
    const __m512i front = _mm512_sub_epi8(_mm512_loadu_si512(text), zero_digit);
    const __m512i back = _mm512_sub_epi8(_mm512_loadu_si512(text + size - 64), zero_digit);
    // Each group 100a + 10b + c, the first of each pair of groups times
    // 1024; the pair in the low 20 bits of its 64-bit lane, the first pair
    // of a value then above the second's.
    const __m512i digit_weights = _mm512_set1_epi32(0x00010A64);  // bytes 100, 10, 1, 0
    const __m512i pair_weights = _mm512_set1_epi64(0x0001000104000400);
    const __m512i pair_mask = _mm512_set1_epi64((1 << 20) - 1);
    const __m512i pair_shifts = _mm512_setr_epi64(20, 0, 20, 0, 20, 0, 20, 0);
    const auto four_values = [&](int half) {
      const __m512i digits = _mm512_maskz_permutex2var_epi8(lane_bits[half], front,
                                                            _mm512_loadu_si512(lanes[half]), back);
      const __m512i weighed =
          _mm512_madd_epi16(_mm512_maddubs_epi16(digits, digit_weights), pair_weights);
      const __m512i pairs = _mm512_sllv_epi64(
          _mm512_and_si512(_mm512_add_epi64(weighed, _mm512_srli_epi64(weighed, 32)), pair_mask),
          pair_shifts);
      return _mm512_add_epi64(pairs, _mm512_shuffle_epi32(pairs, _MM_PERM_BADC));
    };
    const __m512i first_four = four_values(0);
    const __m512i last_four = count > 4 ? four_values(1) : first_four;
    const __m512i even_lanes = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    _mm512_storeu_si512(groups, _mm512_permutex2var_epi64(first_four, even_lanes, last_four));
  }
};
