#pragma once

// Power-of-ten tables for converting between decimal and binary64 with
// integer arithmetic: the scanner's product conversion and the renderer's
// digits and decades read them. Both tables are built at compile time.

#include <array>
#include <cstdint>

namespace gradpack::decimal {

// 10^k = (high * 2^64 + low + d) * 2^exponent with 0 <= d < 1: the 128-bit
// value is 10^k truncated, normalised so that the top bit of `high` is set.
// It is exact (d = 0) for 0 <= k <= 55.
struct PowerOfTen {
  std::uint64_t high;
  std::uint64_t low;
  std::int32_t exponent;
};

inline constexpr int power_min = -323;
inline constexpr int power_max = 335;
extern const std::array<PowerOfTen, power_max - power_min + 1> powers_of_ten;

inline const PowerOfTen& power_of_ten(int k) { return powers_of_ten[k - power_min]; }

// floor(log2(10^k)) from k alone: 127 + power_of_ten(k).exponent for every k
// of the table, as checked where the table is built.
constexpr std::int64_t floor_log2_power_of_ten(std::int64_t k) { return (217706 * k) >> 16; }

// The bits of the smallest binary64 value that is at least 10^n, for every n
// that can start a decade of finite values. For a positive finite x,
// x >= 10^n exactly when bits(x) >= decade_start(n).
inline constexpr int decade_min = -323;
inline constexpr int decade_max = 308;
extern const std::array<std::uint64_t, decade_max - decade_min + 1> decade_starts;

inline std::uint64_t decade_start(int n) { return decade_starts[n - decade_min]; }

}  // namespace gradpack::decimal
