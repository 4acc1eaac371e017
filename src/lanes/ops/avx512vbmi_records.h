#pragma once

// The whole-record render of the AVX-512 VBMI set (kernels/record_steps.h),
// two records at a time: the six cells' groups spread to 16-bit lanes by
// one byte-granular shift (VPMULTISHIFTQB), their digits by multiplications
// in all lanes at once, each record's digits placed by one byte permute of
// two registers (VPERMT2B) and ORed into the template of its signs, the
// record stored by one 64-byte store and its three exponents from the
// exponent texts after it. Stands inside the region of a set of AVX-512
// VBMI and BW (set_region.h).

namespace avx512vbmi_records {

using record_shape::per_record;
using record_shape::record_bytes;

using record_shape::class_bits;
using record_shape::decimal_class;
using record_shape::fraction_bits;
using record_shape::sign_bit;

// Cell k's four groups go to qword k, group j to its lane j: lane 4k + j.
constexpr int lane_of(int cell, int group) { return 4 * cell + group; }

struct Permute {
  alignas(64) unsigned char index[record_shape::built_width];
};

// The digits of record `record` of a pair, from two registers of lanes: the
// hundreds and the tens in the two bytes of a lane of the first, the units
// in the first byte of the second (indices from 64 on).
constexpr Permute make_permute(int record) {
  Permute permute{};
  for (int position = 0; position < record_shape::built_width; ++position) {
    record_shape::Source source{};
    if (!record_shape::source_of(position, source)) continue;
    const int byte = 2 * lane_of(record * static_cast<int>(per_record) + source.cell, source.group);
    permute.index[position] =
        static_cast<unsigned char>(source.digit == 2 ? 64 + byte : byte + source.digit);
  }
  return permute;
}

constexpr Permute first_permute = make_permute(0);
constexpr Permute second_permute = make_permute(1);
constexpr std::uint64_t digit_positions = record_shape::digit_positions();
constexpr record_shape::Templates<3> templates = record_shape::make_templates<3>({0, 1, 2});

// The byte-granular shifts of a cell's qword: group j in lane j, from its
// first bit and the eighth after it; and the bits of a group in each lane.
constexpr std::uint64_t make_group_shifts() {
  std::uint64_t shifts = 0;
  for (int group = 0; group < decimal::digit_groups; ++group) {
    const auto first = static_cast<std::uint64_t>(decimal::cell_group_shift(group));
    shifts |= (first | (first + 8) << 8) << (16 * group);
  }
  return shifts;
}
constexpr std::uint64_t group_shifts = make_group_shifts();
constexpr std::uint64_t group_lane_bits =
    0x0001000100010001ULL * ((std::uint64_t{1} << decimal::cell_group_bits) - 1);
static_assert(decimal::digit_groups == 4 && decimal::cell_group_bits <= 16,
              "a cell's groups fill the four 16-bit lanes of its qword");

}  // namespace avx512vbmi_records

struct Avx512VbmiRecords {
  // Whether every cell of cells[0, count) is a decimal cell or the zero
  // cell 0: those the records below take.
  static bool all_taken(const decimal::ValueCell* cells, std::size_t count) {
    using namespace avx512vbmi_records;
    const __m512i class_mask = _mm512_set1_epi64(static_cast<long long>(class_bits));
    const __m512i decimal = _mm512_set1_epi64(static_cast<long long>(decimal_class));
    const __m512i fraction = _mm512_set1_epi64(static_cast<long long>(fraction_bits));
    __mmask8 missed = 0;
    while (count > 0) {
      const std::size_t now = count < 8 ? count : 8;
      const auto in = static_cast<__mmask8>((1u << now) - 1);
      const __m512i cell = _mm512_maskz_loadu_epi64(in, cells);
      const __mmask8 decimal_cells =
          _mm512_mask_cmpeq_epi64_mask(_mm512_mask_test_epi64_mask(in, cell, fraction),
                                       _mm512_and_si512(cell, class_mask), decimal);
      missed |= static_cast<__mmask8>(in & ~(decimal_cells | _mm512_testn_epi64_mask(cell, cell)));
      cells += now;
      count -= now;
    }
    return missed == 0;
  }

  // The records of cells[0, 3 * records), all taken (all_taken).
  static void render_taken(const decimal::ValueCell* cells, std::size_t records,
                           const char (*exponent_texts)[4], char* out) {
    using namespace avx512vbmi_records;
    const __m512i shifts = _mm512_set1_epi64(static_cast<long long>(group_shifts));
    const __m512i lane_bits = _mm512_set1_epi64(static_cast<long long>(group_lane_bits));
    const __m512i first_index = _mm512_load_si512(first_permute.index);
    const __m512i second_index = _mm512_load_si512(second_permute.index);
    // Kept in registers, so that each stays one multiplication: the
    // compiler's shifts and adds in its place lengthen every record's chain.
    __m512i ten = _mm512_set1_epi16(10);
    __m512i ten_in_high_bytes = _mm512_set1_epi16(10 << 8);
    asm("" : "+v"(ten), "+v"(ten_in_high_bytes));
    while (records > 0) {
      const std::size_t now = records < 2 ? records : 2;
      const auto in = static_cast<__mmask8>((1u << (now * per_record)) - 1);
      const __m512i cell = _mm512_maskz_loadu_epi64(in, cells);
      const __m512i groups_of_cells =
          _mm512_and_si512(_mm512_multishift_epi64_epi8(shifts, cell), lane_bits);
      // Every group below 1000: its hundreds and its tenth by reciprocals
      // exact there; the tens the tenth less ten hundreds, the units the
      // group less ten tenths.
      const __m512i hundreds =
          _mm512_srli_epi16(_mm512_mulhi_epu16(groups_of_cells, _mm512_set1_epi16(5243)), 3);
      const __m512i tenths = _mm512_mulhi_epu16(groups_of_cells, _mm512_set1_epi16(6554));
      const __m512i high =
          _mm512_add_epi16(_mm512_sub_epi16(_mm512_or_si512(hundreds, _mm512_slli_epi16(tenths, 8)),
                                            _mm512_mullo_epi16(hundreds, ten_in_high_bytes)),
                           _mm512_set1_epi16(0x3030));
      const __m512i low =
          _mm512_add_epi16(_mm512_sub_epi16(groups_of_cells, _mm512_mullo_epi16(tenths, ten)),
                           _mm512_set1_epi16('0'));
      const unsigned negative =
          _mm512_test_epi64_mask(cell, _mm512_set1_epi64(static_cast<long long>(sign_bit)));
      _mm512_storeu_si512(
          out,
          _mm512_or_si512(_mm512_maskz_permutex2var_epi8(digit_positions, high, first_index, low),
                          _mm512_load_si512(templates.by_mask[negative & 7].data())));
      record_shape::put_exponents(cells, exponent_texts, out);
      if (now == 2) {
        char* const second = out + record_bytes;
        _mm512_storeu_si512(
            second, _mm512_or_si512(
                        _mm512_maskz_permutex2var_epi8(digit_positions, high, second_index, low),
                        _mm512_load_si512(templates.by_mask[(negative >> 3) & 7].data())));
        record_shape::put_exponents(cells + per_record, exponent_texts, second);
      }
      cells += now * per_record;
      out += now * record_bytes;
      records -= now;
    }
  }
};
