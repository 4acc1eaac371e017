#include "output/render_real.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "decimal/binary64.h"
#include "decimal/exact_powers.h"
#include "decimal/field_digits.h"
#include "decimal/powers_of_ten.h"
#include "decimal/to_integer.h"
#include "decimal/uint128.h"
#include "lanes/lane_steps.h"

// A finite nonzero value a = m2 * 2^e2 is written as 0.dddddddddddd * 10^E
// with 10^(E-1) <= a < 10^E. The 12 digits are the integer nearest to
// y = a * 10^(12-E), which lies in [10^11, 10^12); the 12th digit is rounded
// half to even, and a rounding up to 10^12 carries into the exponent.
//
// E comes from the binary exponent and one comparison of the value's bits
// with the first binary64 value of the decade. y comes from multiplying the
// significand by a 128-bit truncated power of ten: its integer part and the
// top bits of its fraction are known to within two units of the last bit
// kept, which decides the rounding unless the fraction is within that bound
// of one half. Only then the full 192-bit product, and if even that leaves
// doubt (an exact half, or a fraction within about 2^-85 of one half), exact
// multiword arithmetic decides. No floating-point operation touches the
// value, so no processor mode can change the result. (The way in differs:
// the scanner's exact step relies on the default rounding mode, see
// decimal/to_binary.h.)

namespace gradpack {
namespace {

using decimal::uint128;

using decimal::binary64::exponent_mask;
using decimal::binary64::fraction_mask;
using decimal::binary64::sign_bit;
constexpr int field_digits = decimal::field_digits;
constexpr std::uint64_t ten_to_11 = decimal::integer_powers_of_ten[field_digits - 1];
constexpr std::uint64_t ten_to_12 = decimal::integer_powers_of_ten[field_digits];

constexpr char field_nan[] = "                 NaN";
constexpr char field_plus_infinity[] = "            Infinity";
constexpr char field_minus_infinity[] = "           -Infinity";
constexpr char field_zero[] = "  0.000000000000D+00";

// The field as the results layout has it: put_finite writes a lead of four,
// twelve digits from [10^11, 10^12) and an exponent of four.
static_assert(results_layout::field_lead_width == 4 && results_layout::field_digits == 12 &&
                  results_layout::field_exponent_width == 4,
              "put_finite and put_twelve_digits write the layout's field");
static_assert(sizeof field_nan - 1 == field_width &&
                  sizeof field_plus_infinity - 1 == field_width &&
                  sizeof field_minus_infinity - 1 == field_width &&
                  sizeof field_zero - 1 == field_width,
              "every fixed field text fills the field");

struct DigitPairs {
  char text[200];
};

constexpr DigitPairs make_digit_pairs() {
  DigitPairs pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs.text[2 * i] = static_cast<char>('0' + i / 10);
    pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

constexpr DigitPairs digit_pairs = make_digit_pairs();

inline void put_pair(char* out, std::uint32_t value) {
  std::memcpy(out, &digit_pairs.text[2 * value], 2);
}

// The sign and the exponent E of a finite field, around its digits (which
// leave scratch in field[16, 20): written after them).
inline void put_sign(char* field, bool negative) {
  std::memcpy(field, negative ? " -0." : "  0.", 4);
}

inline void put_exponent(char* field, int exponent) {
  char sign = exponent < 0 ? '-' : '+';
  auto magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
  if (magnitude <= 99) {
    field[16] = 'D';
    field[17] = sign;
    put_pair(field + 18, magnitude);
  } else {
    field[16] = sign;
    field[17] = static_cast<char>('0' + magnitude / 100);
    put_pair(field + 18, magnitude % 100);
  }
}

// The finite field of digits in [10^11, 10^12) and decimal exponent E.
inline void put_finite(char* field, bool negative, std::uint64_t digits, int exponent) {
  put_sign(field, negative);
  lanes::lane_steps().put_twelve_digits(field + 4, digits);
  put_exponent(field, exponent);
}

// Writes the field of a NaN, an infinity or a zero; false for any other value.
inline bool put_fixed_text(char* field, std::uint64_t bits) {
  std::uint64_t magnitude = bits & ~sign_bit;
  if (magnitude >= exponent_mask) {
    const char* text = magnitude > exponent_mask ? field_nan
                       : (bits & sign_bit) != 0  ? field_minus_infinity
                                                 : field_plus_infinity;
    std::memcpy(field, text, field_width);
    return true;
  }
  if (magnitude == 0) {
    std::memcpy(field, field_zero, field_width);
    return true;
  }
  return false;
}

struct Scaled {
  std::uint64_t significand;  // m2: a = m2 * 2^binary_exponent
  int binary_exponent;
  int decimal_exponent;  // E
};

// Splits a finite nonzero magnitude and finds its decimal exponent E.
inline Scaled scale(std::uint64_t magnitude) {
  namespace binary64 = decimal::binary64;
  auto biased = static_cast<int>(magnitude >> binary64::fraction_bits);
  Scaled s{};
  s.significand = magnitude & fraction_mask;
  if (biased != 0) {
    s.significand |= binary64::implicit_bit;
    s.binary_exponent = biased - binary64::last_place_offset;
  } else {
    s.binary_exponent = binary64::smallest_last_place;
  }
  // floor(log2 a), then floor(log10 2^top) = (top * 315653) >> 20 for
  // |top| <= 2620; 10^below <= a < 10^(below + 2), so E is below + 1 or below + 2.
  static_assert(-binary64::smallest_last_place <= 2620 && binary64::exponent_bias <= 2620,
                "every binary exponent lies where the decade formula holds");
  int top = s.binary_exponent + 63 - std::countl_zero(s.significand);
  const int below = (top * 315653) >> 20;
  // Which of the two decades is as good as random: counted, not branched on.
  s.decimal_exponent = below + 1 + static_cast<int>(magnitude >= decimal::decade_start(below + 1));
  return s;
}

// The 12-digit integer nearest to a * 10^(12-E), possibly 10^12.
inline std::uint64_t round_digits(const Scaled& s) {
  const int k = field_digits - s.decimal_exponent;
  const decimal::PowerOfTen& power = decimal::power_of_ten(k);
  const int leading = std::countl_zero(s.significand);
  const std::uint64_t m = s.significand << leading;
  // y = m * (high * 2^64 + low) * 2^-(128 + shift), shift in [23, 27].
  const int shift = leading - s.binary_exponent - power.exponent - 128;
  const uint128 top = static_cast<uint128>(m) * power.high;
  const auto word2 = static_cast<std::uint64_t>(top >> 64);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
  const std::uint64_t fraction = word2 & mask;
  // The dropped part adds less than two units of the fraction's last bit.
  if (fraction - (half - 2) > 2) [[likely]] {
    return (word2 >> shift) + (fraction >= half ? 1 : 0);
  }
  // Full product: the truncated power of ten now costs less than m, which is
  // below one unit of the middle word.
  const uint128 low_product = static_cast<uint128>(m) * power.low;
  const uint128 middle =
      static_cast<uint128>(static_cast<std::uint64_t>(top)) + (low_product >> 64);
  const auto word0 = static_cast<std::uint64_t>(low_product);
  const std::uint64_t word2_full = word2 + static_cast<std::uint64_t>(middle >> 64);
  const std::uint64_t whole = word2_full >> shift;
  const uint128 upper_fraction =
      (static_cast<uint128>(word2_full & mask) << 64) | static_cast<std::uint64_t>(middle);
  const uint128 upper_half = static_cast<uint128>(half) << 64;
  if (upper_fraction > upper_half || (upper_fraction == upper_half && word0 != 0)) return whole + 1;
  if (upper_fraction + 2 <= upper_half) return whole;
  return decimal::to_integer_nearest_even(s.significand, s.binary_exponent, k);
}

inline void finish(char* field, std::uint64_t bits, Scaled s, std::uint64_t digits) {
  if (digits == ten_to_12) {
    digits = ten_to_11;
    ++s.decimal_exponent;
  }
  put_finite(field, (bits & sign_bit) != 0, digits, s.decimal_exponent);
}

}  // namespace

void render_real(double value, char* field) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if (put_fixed_text(field, bits)) [[unlikely]]
    return;
  const Scaled s = scale(bits & ~sign_bit);
  finish(field, bits, s, round_digits(s));
}

void render_real_exact(double value, char* field) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if (put_fixed_text(field, bits)) return;
  const Scaled s = scale(bits & ~sign_bit);
  finish(field, bits, s,
         decimal::to_integer_nearest_even(s.significand, s.binary_exponent,
                                          field_digits - s.decimal_exponent));
}

}  // namespace gradpack
