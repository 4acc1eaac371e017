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
};
