#pragma once

// The layout of an IEEE 754 binary64 value's 64 bits, and what follows from
// it: the one place these numbers are written. Everything that reads or
// builds a value's bits (the value cell, the scanner's conversion, the
// renderer, the power tables) takes them from here.

#include <cstdint>
#include <limits>

namespace gradpack::decimal::binary64 {

// Sign, exponent field, fraction field, from the most significant bit.
inline constexpr int fraction_bits = 52;
inline constexpr int exponent_bits = 11;
inline constexpr int sign_position = exponent_bits + fraction_bits;  // 63

// The significand of a normal value: the fraction with its implicit leading 1.
inline constexpr int significand_bits = fraction_bits + 1;  // 53
// The exponent field's largest value: infinities and NaNs.
inline constexpr std::uint64_t exponent_field_max = (std::uint64_t{1} << exponent_bits) - 1;
inline constexpr int exponent_bias = (1 << (exponent_bits - 1)) - 1;  // 1023

inline constexpr std::uint64_t sign_bit = std::uint64_t{1} << sign_position;
inline constexpr std::uint64_t exponent_mask = exponent_field_max << fraction_bits;
inline constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
inline constexpr std::uint64_t implicit_bit = std::uint64_t{1} << fraction_bits;
// A NaN with this bit set is quiet; one with it clear (and some other
// fraction bit set) is signalling.
inline constexpr std::uint64_t quiet_bit = std::uint64_t{1} << (fraction_bits - 1);

// A normal value with exponent field f is significand * 2^(f - last_place_offset),
// its significand an integer of significand_bits bits; a subnormal one (f = 0)
// is fraction * 2^smallest_last_place.
inline constexpr int last_place_offset = exponent_bias + fraction_bits;  // 1075
inline constexpr int smallest_last_place = 1 - last_place_offset;        // -1074

static_assert(1 + exponent_bits + fraction_bits == 64, "sign, exponent and fraction fill 64 bits");
static_assert(std::numeric_limits<double>::is_iec559 &&
                  std::numeric_limits<double>::digits == significand_bits &&
                  std::numeric_limits<double>::max_exponent == exponent_bias + 1 &&
                  std::numeric_limits<double>::min_exponent == 2 - exponent_bias,
              "double is the binary64 laid out here");
static_assert(exponent_field_max == 0x7FF && exponent_bias == 1023 && last_place_offset == 1075 &&
                  smallest_last_place == -1074,
              "the familiar figures of binary64");

}  // namespace gradpack::decimal::binary64
