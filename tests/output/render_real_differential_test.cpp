// render_real against the C library's exact conversion over large sets of
// bit patterns: random, subnormal, every binary exponent, decade boundaries,
// exact halves at the 13th digit and values next to or very near them.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "output/render_real.h"
#include "render_real_oracle.h"

namespace gradpack {
namespace {

using testing::FpMode;
using testing::FpModeScope;
using testing::from_bits;
using testing::oracle_field;

using Patterns = std::vector<std::uint64_t>;

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;

std::uint64_t to_bits(double value) { return std::bit_cast<std::uint64_t>(value); }

using Renderer = void (*)(double, char*);

// Counts the patterns whose field differs from the oracle's and describes
// the first few.
::testing::AssertionResult matches_oracle(const Patterns& patterns, Renderer render = render_real) {
  if (!testing::oracle_usable())
    return ::testing::AssertionFailure() << "oracle needs the C locale and round-to-nearest";
  std::size_t mismatches = 0;
  std::ostringstream first;
  for (std::uint64_t bits : patterns) {
    char field[field_width];
    render(from_bits(bits), field);
    std::string expected = oracle_field(from_bits(bits));
    if (std::string(field, field_width) != expected) {
      if (++mismatches <= 8) {
        first << "\n  " << std::hex << bits << std::dec << ": got \""
              << std::string(field, field_width) << "\" expected \"" << expected << "\"";
      }
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << mismatches << " of " << patterns.size() << " differ:" << first.str();
}

void add_with_neighbours(Patterns& out, std::uint64_t bits, int reach) {
  for (int step = -reach; step <= reach; ++step) {
    std::uint64_t neighbour = bits + static_cast<std::uint64_t>(static_cast<std::int64_t>(step));
    if ((neighbour & ~sign_bit) <= 0x7FF0000000000000ULL &&
        (neighbour & sign_bit) == (bits & sign_bit)) {
      out.push_back(neighbour);
    }
  }
}

double parse(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(),
                  value);  // nearest, ties to even; range errors keep 0
  return value;
}

Patterns random_patterns(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Patterns out(count);
  for (auto& bits : out) bits = random();
  return out;
}

Patterns random_subnormals(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Patterns out(count);
  for (auto& bits : out) {
    std::uint64_t word = random();
    int length = static_cast<int>(random() % 52) + 1;
    bits = (word & sign_bit) | ((word & fraction_mask) >> (52 - length));
    if ((bits & fraction_mask) == 0) bits |= 1;
  }
  return out;
}

// Smallest, largest and some random significands for every biased exponent,
// and subnormals of every length.
Patterns every_binary_exponent(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Patterns out;
  for (std::uint64_t biased = 1; biased <= 2046; ++biased) {
    out.push_back(biased << 52);
    out.push_back((biased << 52) | fraction_mask);
    for (int i = 0; i < 4; ++i)
      out.push_back((biased << 52) | (random() & fraction_mask) | (random() & sign_bit));
  }
  for (int length = 1; length <= 52; ++length) {
    std::uint64_t low = std::uint64_t{1} << (length - 1);
    out.push_back(low);
    out.push_back(low | (low - 1));
    out.push_back(low | (random() & (low - 1)));
  }
  return out;
}

// The binary64 values nearest to 10^n and to 0.9999999999995 * 10^n (where
// twelve nines round up into the next decade), with neighbours, over the
// whole finite range.
Patterns decade_boundaries() {
  Patterns out;
  for (int n = -323; n <= 309; ++n) {
    for (const char* mantissa : {"1e", "9.999999999995e", "9.9999999999995e"}) {
      double value = parse(mantissa + std::to_string(n - 1 + (mantissa[1] == 'e' ? 1 : 0)));
      if (value != 0) add_with_neighbours(out, to_bits(value), 3);
    }
  }
  return out;
}

// Values whose exact expansion has 13 significant digits ending in 5: odd
// q / 2^j with q * 5^j of 13 digits (j from 1 to 18), and integers of 13
// digits ending in 5, also times 10^p while that stays below 2^53; both
// signs, with their neighbours.
Patterns exact_halves(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Patterns out;
  for (int i = 0; i < 400; ++i) {
    std::uint64_t integer = (100000000000ULL + random() % 900000000000ULL) * 10 + 5;
    for (int p = 0; p <= 5 && integer < (std::uint64_t{1} << 53); ++p, integer *= 10) {
      add_with_neighbours(out, to_bits(static_cast<double>(integer)) | (random() & sign_bit),
                          2);  // exact
    }
  }
  std::uint64_t five_power = 5;
  for (int j = 1; j <= 18; ++j, five_power *= 5) {
    const std::uint64_t low = (1000000000000ULL + five_power - 1) / five_power;
    const std::uint64_t high = 9999999999999ULL / five_power;
    for (int i = 0; i < 200; ++i) {
      std::uint64_t q = (low + random() % (high - low + 1)) | 1U;
      if (q > high) q -= 2;
      if (q < low) continue;
      double value = static_cast<double>(q);            // exact, q < 2^44
      for (int step = 0; step < j; ++step) value /= 2;  // exact
      add_with_neighbours(out, to_bits(value) | (random() & sign_bit), 2);
    }
  }
  return out;
}

// The binary64 values nearest to 13-digit decimals ending in 5, in every
// decade, with neighbours.
Patterns near_halves_in_every_decade(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Patterns out;
  for (int n = -324; n <= 308; ++n) {
    for (int i = 0; i < 12; ++i) {
      std::uint64_t digits = 100000000000ULL + random() % 900000000000ULL;
      if (i == 0) digits = 999999999999ULL;
      if (i == 1) digits = 100000000000ULL;
      std::string text = std::to_string(digits) + "5e" + std::to_string(n - 13);
      double value = parse(text);
      if (value != 0) add_with_neighbours(out, to_bits(value) | (random() & sign_bit), 2);
    }
  }
  return out;
}

// Values a = m * 2^e with a * 10^k (k = 12 - E) exactly one half plus
// delta / 2^t off an integer, t = -(e + k) up to 52: m = (2^(t-1) + delta) /
// 5^k mod 2^t plus a random multiple of 2^t. These lie far closer to a half
// than any 13-digit decimal does.
Patterns within_tiny_distance_of_half(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Patterns out;
  const std::int64_t deltas[] = {-3, -2, -1, 0, 1, 2, 3, -(1 << 10), 1 << 10, -(1 << 20), 1 << 20};
  std::uint64_t five_power = 1;
  for (int k = 0; k <= 17; ++k, five_power *= 5) {
    // Inverse of 5^k modulo 2^64 by Newton's iteration.
    std::uint64_t inverse = five_power;
    for (int i = 0; i < 6; ++i) inverse *= 2 - five_power * inverse;
    for (int e = -100; e <= 0; ++e) {
      int t = -(e + k);
      if (t < 2 || t > 52) continue;
      const std::uint64_t modulus_mask = (std::uint64_t{1} << t) - 1;
      for (int draw = 0; draw < 12; ++draw) {
        for (std::int64_t delta : deltas) {
          std::uint64_t target = (std::uint64_t{1} << (t - 1)) + static_cast<std::uint64_t>(delta);
          std::uint64_t residue = (target * inverse) & modulus_mask;
          std::uint64_t m = (std::uint64_t{1} << 52) +
                            ((random() << t) & fraction_mask & ~modulus_mask) + residue;
          std::uint64_t bits = (static_cast<std::uint64_t>(e + 1075) << 52) | (m & fraction_mask);
          // Keep it only when its decade gives this k (the oracle's exponent).
          std::string field = oracle_field(from_bits(bits));
          int exponent =
              field[16] == 'D' ? std::stoi(field.substr(17)) : std::stoi(field.substr(16));
          if (12 - exponent != k && !(exponent == 13 - k && field.substr(4, 12) == "100000000000"))
            continue;
          out.push_back(bits);
        }
      }
    }
  }
  return out;
}

TEST(RenderRealDifferential, RandomBitPatterns) {
  EXPECT_TRUE(matches_oracle(random_patterns(1'000'000, 20240601)));
}

TEST(RenderRealDifferential, RandomSubnormals) {
  EXPECT_TRUE(matches_oracle(random_subnormals(200'000, 77)));
}

TEST(RenderRealDifferential, EveryBinaryExponent) {
  EXPECT_TRUE(matches_oracle(every_binary_exponent(5)));
}

TEST(RenderRealDifferential, DecadeBoundaries) {
  Patterns patterns = decade_boundaries();
  ASSERT_GT(patterns.size(), 10'000U);
  EXPECT_TRUE(matches_oracle(patterns));
}

TEST(RenderRealDifferential, ExactHalvesAndTheirNeighbours) {
  Patterns patterns = exact_halves(11);
  // The construction really gives halves: the 13th digit is 5 and nothing follows.
  std::size_t halves = 0;
  for (std::uint64_t bits : patterns) {
    char text[64];
    std::snprintf(text, sizeof text, "%.40e", from_bits(bits & ~sign_bit));
    if (std::string(text + 13, 29) == "5" + std::string(28, '0')) ++halves;
  }
  ASSERT_GT(halves, 2'000U);
  EXPECT_TRUE(matches_oracle(patterns));
}

TEST(RenderRealDifferential, NearHalvesInEveryDecade) {
  Patterns patterns = near_halves_in_every_decade(13);
  ASSERT_GT(patterns.size(), 30'000U);
  EXPECT_TRUE(matches_oracle(patterns));
}

TEST(RenderRealDifferential, WithinTinyDistanceOfHalf) {
  Patterns patterns = within_tiny_distance_of_half(17);
  ASSERT_GT(patterns.size(), 5'000U);
  EXPECT_TRUE(matches_oracle(patterns));
}

TEST(RenderRealDifferential, ExactPathAgreesWithOracle) {
  Patterns patterns = random_patterns(50'000, 3);
  Patterns subnormals = random_subnormals(20'000, 4);
  Patterns halves = exact_halves(6);
  patterns.insert(patterns.end(), subnormals.begin(), subnormals.end());
  patterns.insert(patterns.end(), halves.begin(), halves.end());
  EXPECT_TRUE(matches_oracle(patterns, render_real_exact));
}

// The oracle runs in the default mode; render_real then runs in another
// mode and must give the same fields.
class RenderRealModeIndependence : public ::testing::TestWithParam<FpMode> {};

TEST_P(RenderRealModeIndependence, SameFieldsAsInTheDefaultMode) {
  Patterns patterns = random_patterns(100'000, 99);
  for (const Patterns& more :
       {random_subnormals(100'000, 98), exact_halves(97), every_binary_exponent(96)}) {
    patterns.insert(patterns.end(), more.begin(), more.end());
  }
  std::vector<std::string> expected;
  expected.reserve(patterns.size());
  for (std::uint64_t bits : patterns) expected.push_back(oracle_field(from_bits(bits)));

  std::vector<char> fields(patterns.size() * field_width);
  bool mode_in_effect = false;
  {
    FpModeScope mode(GetParam());
    mode_in_effect = GetParam() == FpMode::flush_and_denormals_are_zero
                         ? testing::subnormals_read_as_zero()
                         : std::fegetround() != FE_TONEAREST;
    for (std::size_t i = 0; i < patterns.size(); ++i)
      render_real(from_bits(patterns[i]), &fields[i * field_width]);
  }
  ASSERT_TRUE(mode_in_effect);
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    std::string got(&fields[i * field_width], field_width);
    if (got != expected[i] && ++mismatches <= 8) {
      ADD_FAILURE() << std::hex << patterns[i] << ": got \"" << got << "\" expected \""
                    << expected[i] << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0U);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderRealModeIndependence,
                         ::testing::Values(FpMode::flush_and_denormals_are_zero, FpMode::upward,
                                           FpMode::downward, FpMode::toward_zero),
                         [](const ::testing::TestParamInfo<FpMode>& param_info) {
                           return testing::fp_mode_name(param_info.param);
                         });

}  // namespace
}  // namespace gradpack
