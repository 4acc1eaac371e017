#include "decimal/powers_of_ten.h"

#include "decimal/binary64.h"
#include "decimal/multiword.h"

namespace gradpack::decimal {
namespace {

constexpr int power_count = power_max - power_min + 1;
constexpr int decade_count = decade_max - decade_min + 1;

struct PowerTable {
  std::array<PowerOfTen, power_count> entry = {};
  std::array<bool, power_count> exact = {};
};

constexpr void store(PowerTable& table, int k, uint128 value, int exponent, bool exact) {
  PowerOfTen& entry = table.entry[k - power_min];
  entry.high = static_cast<std::uint64_t>(value >> 64);
  entry.low = static_cast<std::uint64_t>(value);
  entry.exponent = exponent;
  table.exact[k - power_min] = exact;
}

constexpr PowerTable make_power_table() {
  PowerTable table;

  // k >= 0: 10^k = 5^k * 2^k; keep the top 128 bits of 5^k.
  Multiword five_power = Multiword::from(1);
  for (int k = 0; k <= power_max; ++k) {
    int length = five_power.bit_length();
    if (length <= 128) {
      uint128 value = five_power.bits_from(0) << (128 - length);
      store(table, k, value, k - (128 - length), true);
    } else {
      int dropped = length - 128;
      store(table, k, five_power.bits_from(dropped), k + dropped, !five_power.any_below(dropped));
    }
    five_power.multiply(5);
  }

  // k < 0: 10^k = 2^k / 5^-k. With Q_j = floor(2^seed / 5^j), obtained by
  // dividing by 5 once per step (floor of a floor is the floor of the
  // quotient), the top 128 bits of Q_j are floor(2^(seed - dropped) / 5^j).
  constexpr int seed = 896;  // Q_323 still has more than 128 bits
  Multiword reciprocal = Multiword::from(1);
  reciprocal.shift_left(seed);
  for (int j = 1; j <= -power_min; ++j) {
    reciprocal.divide(5);
    int dropped = reciprocal.bit_length() - 128;
    store(table, -j, reciprocal.bits_from(dropped), dropped - seed - j, false);
  }
  return table;
}

constexpr PowerTable power_table = make_power_table();

constexpr const PowerOfTen& entry_of(int k) { return power_table.entry[k - power_min]; }

// Powers whose top bits are known by hand: 1, 10 and 0.1.
static_assert(entry_of(0).high == 0x8000000000000000ULL && entry_of(0).low == 0);
static_assert(entry_of(1).high == 0xA000000000000000ULL && entry_of(1).low == 0);
static_assert(entry_of(-1).high == 0xCCCCCCCCCCCCCCCCULL &&
              entry_of(-1).low == 0xCCCCCCCCCCCCCCCCULL);

constexpr bool log2_formula_matches_table() {
  for (int k = power_min; k <= power_max; ++k) {
    if (floor_log2_power_of_ten(k) != 127 + entry_of(k).exponent) return false;
  }
  return true;
}
static_assert(log2_formula_matches_table());

struct DecadeTable {
  std::array<std::uint64_t, decade_count> bits = {};
};

// Smallest binary64 at least 10^n: the significand M = ceil(10^n / 2^u) with
// u the exponent of the last place (normal or subnormal); the bit pattern of
// M * 2^u is ((u - smallest_last_place) << fraction_bits) + M (its implicit
// bit adds one to the exponent field), which also covers M = 2^53 and the
// subnormal range (u = smallest_last_place, M < 2^52).
constexpr DecadeTable make_decade_table() {
  DecadeTable table;
  for (int n = decade_min; n <= decade_max; ++n) {
    const PowerOfTen& p = power_table.entry[n - power_min];
    bool exact = power_table.exact[n - power_min];
    int top_bit = 127 + p.exponent;  // floor(log2(10^n))
    int last_place = top_bit - binary64::fraction_bits < binary64::smallest_last_place
                         ? binary64::smallest_last_place
                         : top_bit - binary64::fraction_bits;
    int shift = last_place - p.exponent;  // from 75 up to 126
    uint128 value = (static_cast<uint128>(p.high) << 64) | p.low;
    uint128 significand = value >> shift;
    bool rest = (value & ((static_cast<uint128>(1) << shift) - 1)) != 0 || !exact;
    if (rest) ++significand;
    table.bits[n - decade_min] =
        (static_cast<std::uint64_t>(last_place - binary64::smallest_last_place)
         << binary64::fraction_bits) +
        static_cast<std::uint64_t>(significand);
  }
  return table;
}

constexpr DecadeTable decade_table = make_decade_table();

constexpr std::uint64_t bits_of_decade(int n) { return decade_table.bits[n - decade_min]; }

// Decades whose start is known from the bit patterns of familiar values.
static_assert(bits_of_decade(0) == 0x3FF0000000000000ULL);     // 1
static_assert(bits_of_decade(1) == 0x4024000000000000ULL);     // 10
static_assert(bits_of_decade(22) == 0x4480F0CF064DD592ULL);    // 1e22, exact
static_assert(bits_of_decade(-1) == 0x3FB999999999999AULL);    // 0.1 rounds up
static_assert(bits_of_decade(-323) == 0x0000000000000003ULL);  // 1e-323 is 2.02 subnormal steps

}  // namespace

constinit const std::array<PowerOfTen, power_count> powers_of_ten = power_table.entry;
constinit const std::array<std::uint64_t, decade_count> decade_starts = decade_table.bits;

}  // namespace gradpack::decimal
