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
    return rejected_bytes(_mm512_loadu_si512(text), allowed, classes);
  }

  // The cells of the first `kept` (1 to 8) values of a row field of 64 to
  // 128 bytes at `text`, of the row's digit and mark lanes (learned_row.h),
  // stored to cells[0, kept): each the bits of its digits' four groups of
  // three, packed as a value cell holds them, plus `written_zero` (a cell's
  // bits for the written exponent 0), plus or minus the written exponent
  // shifted by `exponent_shift`, and with `negative` set for a value signed
  // '-'. Returns the values among them whose first digit is 0, one bit
  // each, whose cells are then not to be used; or -1, nothing stored, when
  // a byte of the field is of a class its place does not allow (`allowed`,
  // as for rejected_classes): the two loads of the field serve both.
  GRADPACK_LANE_STEP int row_cells(const char* text, std::size_t size, const unsigned char* allowed,
                                   const NibbleClasses& classes,
                                   const unsigned char (&digit_lanes)[2][64],
                                   const std::uint64_t (&digit_lane_bits)[2],
                                   const unsigned char (&mark_lanes)[64],
                                   std::uint64_t mark_lane_bits, std::uint64_t written_zero,
                                   int exponent_shift, std::uint64_t negative, int kept,
                                   std::uint64_t* cells) {
    const __m512i front_text = _mm512_loadu_si512(text);
    const __m512i back_text = _mm512_loadu_si512(text + size - 64);
    if ((rejected_bytes(front_text, allowed, classes) |
         rejected_bytes(back_text, allowed + size - 64, classes)) != 0) {
      return -1;
    }
    const __m512i zero_digit = _mm512_set1_epi8('0');
    const __m512i front = _mm512_sub_epi8(front_text, zero_digit);
    const __m512i back = _mm512_sub_epi8(back_text, zero_digit);
    // Each group 100a + 10b + c, the first of each pair of groups times
    // 1024; the pair in the low 20 bits of its 64-bit lane, the first pair
    // of a value then above the second's.
    const __m512i digit_weights = _mm512_set1_epi32(0x00010A64);  // bytes 100, 10, 1, 0
    const __m512i pair_weights = _mm512_set1_epi64(0x0001000104000400);
    const __m512i pair_mask = _mm512_set1_epi64((1 << 20) - 1);
    const __m512i pair_shifts = _mm512_setr_epi64(20, 0, 20, 0, 20, 0, 20, 0);
    const auto four_values = [&](int half) {
      const __m512i digits = _mm512_maskz_permutex2var_epi8(
          digit_lane_bits[half], front, _mm512_loadu_si512(digit_lanes[half]), back);
      const __m512i weighed =
          _mm512_madd_epi16(_mm512_maddubs_epi16(digits, digit_weights), pair_weights);
      const __m512i pairs = _mm512_sllv_epi64(
          _mm512_and_si512(_mm512_add_epi64(weighed, _mm512_srli_epi64(weighed, 32)), pair_mask),
          pair_shifts);
      return _mm512_add_epi64(pairs, _mm512_shuffle_epi32(pairs, _MM_PERM_BADC));
    };
    const __m512i first_four = four_values(0);
    const __m512i last_four = kept > 4 ? four_values(1) : first_four;
    const __m512i even_lanes = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i groups = _mm512_permutex2var_epi64(first_four, even_lanes, last_four);

    // Each value's marks in a 64-bit lane of its own: the exponent's digits
    // weighed 10 and 1 into the lane's low 16 bits, the signs and the first
    // digit compared in place. Marks 0 to 4 are the tens and the units of
    // the exponent, its sign, the value's sign and its first digit.
    const auto mark_byte = [](int mark) { return 0xFFLL << (8 * mark); };
    const __m512i marks =
        _mm512_maskz_permutex2var_epi8(mark_lane_bits, front, _mm512_loadu_si512(mark_lanes), back);
    const __m512i magnitude =
        _mm512_maddubs_epi16(marks, _mm512_set1_epi64(0x010A));  // bytes 10, 1, then 0s
    const __m512i minus_bytes =
        _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(marks, _mm512_set1_epi8('-' - '0')));
    const __mmask8 exponent_minus = _mm512_test_epi64_mask(
        minus_bytes, _mm512_set1_epi64(mark_byte(2)));  // the exponent's sign
    const __mmask8 value_minus =
        _mm512_test_epi64_mask(minus_bytes, _mm512_set1_epi64(mark_byte(3)));  // the value's sign
    const __mmask8 first_zero = _mm512_testn_epi64_mask(marks, _mm512_set1_epi64(mark_byte(4)));
    const __m512i shifted = _mm512_slli_epi64(magnitude, static_cast<unsigned>(exponent_shift));
    const __m512i base =
        _mm512_add_epi64(groups, _mm512_set1_epi64(static_cast<long long>(written_zero)));
    __m512i row =
        _mm512_mask_sub_epi64(_mm512_add_epi64(base, shifted), exponent_minus, base, shifted);
    row = _mm512_mask_or_epi64(row, value_minus, row,
                               _mm512_set1_epi64(static_cast<long long>(negative)));
    const auto kept_lanes = static_cast<__mmask8>((1U << kept) - 1);
    _mm512_mask_storeu_epi64(cells, kept_lanes, row);
    return first_zero & kept_lanes;
  }

 private:
  // One bit for each of the 64 `bytes` whose classes, by `classes`, share
  // none with the byte of `allowed` at its place.
  GRADPACK_LANE_STEP ClassBits rejected_bytes(__m512i bytes, const unsigned char* allowed,
                                              const NibbleClasses& classes) {
    const __m512i low_nibbles = _mm512_set1_epi8(0x0F);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), low_nibbles);
    const __m512i found = _mm512_and_si512(
        _mm512_shuffle_epi8(_mm512_broadcast_i32x4(load(classes.by_high.lane)), high),
        _mm512_shuffle_epi8(_mm512_broadcast_i32x4(load(classes.by_low.lane)),
                            _mm512_and_si512(bytes, low_nibbles)));
    return _mm512_testn_epi8_mask(found, _mm512_loadu_si512(allowed));
  }
};
