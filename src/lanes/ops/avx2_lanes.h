#pragma once

// The lane steps for processors with AVX2 (x86-64): the 16-byte steps of
// SSSE3, the check of the bytes' classes 32 bytes at once, and the results
// records built whole. Stands
// inside a set's region (set_region.h).

#include "lanes/ops/avx2_records.h"
#include "lanes/ops/ssse3_lanes.h"

struct Avx2Lanes : Ssse3Lanes {
  using Narrower = Ssse3Lanes;  // for fields shorter than class_step
  static constexpr std::size_t class_step = 32;
  using ClassBits = std::uint32_t;
  using Records = Avx2Records;  // the results records built whole

  // Lanes 8 to 15, lane 8 in the low byte, in one step.
  GRADPACK_LANE_STEP std::uint64_t last_eight_lanes(Bytes values) {
    return static_cast<std::uint64_t>(_mm_extract_epi64(values, 1));
  }

  GRADPACK_LANE_STEP ClassBits rejected_classes(const char* text, const unsigned char* allowed,
                                                const NibbleClasses& classes) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low_nibbles);
    const __m256i found = _mm256_and_si256(
        _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load(classes.by_high.lane)), high),
        _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load(classes.by_low.lane)),
                            _mm256_and_si256(bytes, low_nibbles)));
    const __m256i kept =
        _mm256_and_si256(found, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(allowed)));
    return static_cast<ClassBits>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(kept, _mm256_setzero_si256())));
  }
};
