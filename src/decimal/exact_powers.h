/*
 * Holds compile-time constants indexed by exponent: entry n of either table is 10^n, so a caller
 * must keep n within that table's bounds. The double table ends where 5^n outgrows the
 * significand, a limit checked at compile time, while the integer table ends at 10^19 because
 * 10^20 exceeds 2^64. In cell_rules.h, digit_count relies on that last entry: a 64-bit mantissa
 * gives the estimate 64 * 1233 >> 12 = 19.
 */
#pragma once

// The powers of ten that need no table of approximations: those binary64
// holds exactly, and those a 64-bit integer holds.

#include <cstdint>

#include "decimal/binary64.h"

namespace gradpack::decimal {

// 10^0 to 10^22: 5^22 still fits in the 53 bits of a binary64 significand.
inline constexpr int largest_exact_power = 22;

// Gives 1 for n of 0 or below. The product fits up to 5^27; from 5^28 on it wraps modulo 2^64
// without notice.
constexpr std::uint64_t power_of_five(int n) {
  std::uint64_t power = 1;
  for (; n > 0; --n) power *= 5;
  return power;
}
// Since 10^n = 5^n * 2^n and the 2^n goes into the exponent, just 5^n needs significand bits: 5^22
// is about 2.38e15, below 2^53 at about 9.01e15, and 5^23 is about 1.19e16, above it. The second
// condition pins the limit as the largest possible.
static_assert(power_of_five(largest_exact_power) <= std::uint64_t{1}
                                                        << binary64::significand_bits &&
                  power_of_five(largest_exact_power + 1) > std::uint64_t{1}
                                                               << binary64::significand_bits,
              "10^n is exact in binary64 while 5^n fits in the significand");
// Raising the limit without adding literals would still compile and leave zeros at the end.
inline constexpr double exact_powers_of_ten[largest_exact_power + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^0 to 10^19.
inline constexpr std::uint64_t integer_powers_of_ten[] = {1ULL,
                                                          10ULL,
                                                          100ULL,
                                                          1000ULL,
                                                          10000ULL,
                                                          100000ULL,
                                                          1000000ULL,
                                                          10000000ULL,
                                                          100000000ULL,
                                                          1000000000ULL,
                                                          10000000000ULL,
                                                          100000000000ULL,
                                                          1000000000000ULL,
                                                          10000000000000ULL,
                                                          100000000000000ULL,
                                                          1000000000000000ULL,
                                                          10000000000000000ULL,
                                                          100000000000000000ULL,
                                                          1000000000000000000ULL,
                                                          10000000000000000000ULL};

// Every integer up to 2^53 is a binary64 value.
inline constexpr std::uint64_t largest_exact_integer = std::uint64_t{1}
                                                       << binary64::significand_bits;

}  // namespace gradpack::decimal
