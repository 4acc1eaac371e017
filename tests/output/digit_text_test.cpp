// The twelve-digit writer of each set of lane steps against snprintf:
// every four-digit group in each of the three group places, and random
// twelve-digit numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "lane_sets_test.h"

namespace gradpack::testing {
namespace {

std::string written(std::uint64_t digits) {
  char out[16];
  lanes::lane_steps().put_twelve_digits(out, digits);
  return std::string(out, 12);
}

std::string expected(std::uint64_t digits) {
  // Zero padding to width twelve keeps leading zeros, so 42 gives 000000000042; the cast makes the
  // argument match %llu on every platform.
  char text[32];
  std::snprintf(text, sizeof text, "%012llu", static_cast<unsigned long long>(digits));
  return text;
}

class TwelveDigitsOnEachSet : public LanesTest {};
INSTANTIATE_LANE_SETS(TwelveDigitsOnEachSet);

TEST_P(TwelveDigitsOnEachSet, EveryGroupInEveryPlace) {
  const std::uint64_t places[] = {100000000ULL, 10000ULL, 1ULL};
  const std::uint64_t others[] = {0ULL, 999999999999ULL, 123456789012ULL};
  for (std::uint64_t place : places) {
    for (std::uint64_t other : others) {
      const std::uint64_t around = other - (other / place % 10000) * place;  // the group cleared
      for (std::uint64_t group = 0; group < 10000; ++group) {
        const std::uint64_t digits = around + group * place;
        ASSERT_EQ(expected(digits), written(digits)) << digits;
      }
    }
  }
}

TEST_P(TwelveDigitsOnEachSet, RandomNumbers) {
  std::mt19937_64 random(12);
  for (int n = 0; n < 200000; ++n) {
    const std::uint64_t digits = random() % 1000000000000ULL;
    ASSERT_EQ(expected(digits), written(digits)) << digits;
  }
}

}  // namespace
}  // namespace gradpack::testing
