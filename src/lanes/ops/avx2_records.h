#pragma once

// The whole-record render of the AVX2 set (kernels/record_steps.h): the
// three cells of a record in the two halves of one register (the first and
// second cell in the low half, the second and third in the high one), their
// groups spread to 16-bit lanes by one byte shuffle and one multiplication,
// their digits by multiplications in all lanes at once, placed by byte
// shuffles within each half and ORed into the template of the record's
// signs; two 32-byte stores a record, its three exponents from the exponent
// texts after them. Stands inside the region of a set of AVX2 or a wider
// set (set_region.h).

namespace avx2_records {

using record_shape::per_record;
using record_shape::record_bytes;

using record_shape::class_bits;
using record_shape::decimal_class;
using record_shape::fraction_bits;

struct Group {
  int cell;  // -1: a lane nothing is taken from
  int group;
};

// The lanes of each half: the low half holds the first cell's groups and
// the second's first three, the high half the second's last two and the
// third's, so that each 16 bytes of the record take their digits from one
// half alone (the first 32 from the low half).
constexpr Group half_lanes[2][8] = {
    {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {-1, 0}},
    {{1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {-1, 0}, {-1, 0}},
};
// Where a cell's 8 bytes stand in each half.
constexpr int cell_offset(int half, int cell) { return cell == half ? 0 : 8; }

// A group's 16 bits from the byte of its first bit, multiplied so that its
// bits are the lane's highest, then shifted down to the lane's lowest.
constexpr int group_first_byte(int group) { return decimal::cell_group_shift(group) / 8; }
constexpr int group_multiplier(int group) {
  return 1 << (16 - decimal::cell_group_bits - decimal::cell_group_shift(group) % 8);
}
constexpr int group_lane_shift = 16 - decimal::cell_group_bits;
constexpr bool groups_within_two_bytes() {
  for (int group = 0; group < decimal::digit_groups; ++group) {
    if (decimal::cell_group_shift(group) % 8 + decimal::cell_group_bits > 16) return false;
  }
  return true;
}
static_assert(groups_within_two_bytes(), "each group lies within the two bytes from its first");

struct Tables {
  alignas(32) unsigned char spread[32];
  alignas(32) std::uint16_t multiplier[16];
  // The record's bytes 0-15 and 32-47 (`first`), 16-31 and 48-63
  // (`second`), from the high bytes (hundreds, tens) and the low bytes
  // (units) of the lanes.
  alignas(32) unsigned char first_high[32], first_low[32], second_high[32], second_low[32];
};

constexpr int local_lane(int half, int cell, int group) {
  for (int lane = 0; lane < 8; ++lane) {
    if (half_lanes[half][lane].cell == cell && half_lanes[half][lane].group == group) return lane;
  }
  return -1;
}

constexpr Tables make_tables() {
  Tables t{};
  for (int half = 0; half < 2; ++half) {
    for (int lane = 0; lane < 8; ++lane) {
      const Group group = half_lanes[half][lane];
      const int at = 16 * half + 2 * lane;
      if (group.cell < 0) {
        t.spread[at] = t.spread[at + 1] = 0x80;
        continue;
      }
      const int first = cell_offset(half, group.cell) + group_first_byte(group.group);
      t.spread[at] = static_cast<unsigned char>(first);
      t.spread[at + 1] = static_cast<unsigned char>(first + 1);
      t.multiplier[8 * half + lane] = static_cast<std::uint16_t>(group_multiplier(group.group));
    }
  }
  for (int chunk = 0; chunk < 4; ++chunk) {
    const int half = chunk / 2;
    unsigned char* high = chunk % 2 == 0 ? t.first_high : t.second_high;
    unsigned char* low = chunk % 2 == 0 ? t.first_low : t.second_low;
    for (int k = 0; k < 16; ++k) {
      high[16 * half + k] = 0x80;
      low[16 * half + k] = 0x80;
      record_shape::Source source{};
      if (!record_shape::source_of(16 * chunk + k, source)) continue;
      const int lane = local_lane(half, source.cell, source.group);
      if (source.digit == 2) {
        low[16 * half + k] = static_cast<unsigned char>(2 * lane);
      } else {
        high[16 * half + k] = static_cast<unsigned char>(2 * lane + source.digit);
      }
    }
  }
  return t;
}

constexpr Tables tables = make_tables();
// By the sign bits of the register's four cells: the first, the second
// twice, the third.
constexpr record_shape::Templates<4> templates = record_shape::make_templates<4>({0, 1, 1, 2});

constexpr bool every_digit_has_a_lane() {
  for (int position = 0; position < record_shape::built_width; ++position) {
    record_shape::Source source{};
    if (record_shape::source_of(position, source) &&
        local_lane(position / 32, source.cell, source.group) < 0) {
      return false;
    }
  }
  return true;
}
static_assert(every_digit_has_a_lane(), "each 32 bytes of a record find their groups in one half");

inline __m256i load32(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }

}  // namespace avx2_records

struct Avx2Records {
  // Whether every cell of cells[0, count) is a decimal cell or the zero
  // cell 0: those the records below take.
  static bool all_taken(const decimal::ValueCell* cells, std::size_t count) {
    using namespace avx2_records;
    const __m256i class_mask = _mm256_set1_epi64x(static_cast<long long>(class_bits));
    const __m256i decimal = _mm256_set1_epi64x(static_cast<long long>(decimal_class));
    const __m256i fraction = _mm256_set1_epi64x(static_cast<long long>(fraction_bits));
    const __m256i nothing = _mm256_setzero_si256();
    const auto taken = [&](__m256i cell) {
      const __m256i decimal_cell =
          _mm256_andnot_si256(_mm256_cmpeq_epi64(_mm256_and_si256(cell, fraction), nothing),
                              _mm256_cmpeq_epi64(_mm256_and_si256(cell, class_mask), decimal));
      return _mm256_or_si256(decimal_cell, _mm256_cmpeq_epi64(cell, nothing));
    };
    __m256i all = _mm256_set1_epi64x(-1);
    for (; count >= 4; count -= 4, cells += 4) {
      all =
          _mm256_and_si256(all, taken(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells))));
    }
    for (; count > 0; --count, ++cells) {
      all = _mm256_and_si256(
          all, taken(_mm256_set1_epi64x(static_cast<long long>(decimal::bits_of(*cells)))));
    }
    return _mm256_movemask_pd(_mm256_castsi256_pd(all)) == 0xF;
  }

  // The records of cells[0, 3 * records), all taken (all_taken).
  static void render_taken(const decimal::ValueCell* cells, std::size_t records,
                           const char (*exponent_texts)[4], char* out) {
    using namespace avx2_records;
    const __m256i spread = load32(tables.spread);
    const __m256i multiplier = load32(tables.multiplier);
    const __m256i first_high = load32(tables.first_high);
    const __m256i first_low = load32(tables.first_low);
    const __m256i second_high = load32(tables.second_high);
    const __m256i second_low = load32(tables.second_low);
    // Kept in registers, so that each stays one multiplication: the
    // compiler's shifts and adds in its place lengthen every record's chain.
    __m256i ten = _mm256_set1_epi16(10);
    __m256i ten_in_high_bytes = _mm256_set1_epi16(10 << 8);
    asm("" : "+x"(ten), "+x"(ten_in_high_bytes));
    for (std::size_t record = 0; record < records; ++record, cells += per_record) {
      char* const record_out = out + record * record_bytes;
      const __m256i cell = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 1)), 1);
      const __m256i groups_of_cells = _mm256_srli_epi16(
          _mm256_mullo_epi16(_mm256_shuffle_epi8(cell, spread), multiplier), group_lane_shift);
      // Every group below 1000: its hundreds and its tenth by reciprocals
      // exact there; the tens the tenth less ten hundreds, the units the
      // group less ten tenths.
      const __m256i hundreds =
          _mm256_srli_epi16(_mm256_mulhi_epu16(groups_of_cells, _mm256_set1_epi16(5243)), 3);
      const __m256i tenths = _mm256_mulhi_epu16(groups_of_cells, _mm256_set1_epi16(6554));
      const __m256i high =
          _mm256_add_epi16(_mm256_sub_epi16(_mm256_or_si256(hundreds, _mm256_slli_epi16(tenths, 8)),
                                            _mm256_mullo_epi16(hundreds, ten_in_high_bytes)),
                           _mm256_set1_epi16(0x3030));
      const __m256i low =
          _mm256_add_epi16(_mm256_sub_epi16(groups_of_cells, _mm256_mullo_epi16(tenths, ten)),
                           _mm256_set1_epi16('0'));
      const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(high, first_high),
                                            _mm256_shuffle_epi8(low, first_low));
      const __m256i second = _mm256_or_si256(_mm256_shuffle_epi8(high, second_high),
                                             _mm256_shuffle_epi8(low, second_low));
      const char* const signs =
          templates.by_mask[_mm256_movemask_pd(_mm256_castsi256_pd(cell))].data();
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(record_out),
          _mm256_or_si256(_mm256_permute2x128_si256(first, second, 0x20), load32(signs)));
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(record_out + 32),
          _mm256_or_si256(_mm256_permute2x128_si256(first, second, 0x31), load32(signs + 32)));
      record_shape::put_exponents(cells, exponent_texts, record_out);
    }
  }
};
