#pragma once

// Decimal to binary64, the nearest value with ties to even: the one
// conversion every real value of the input takes. Its fast end is a few exact
// steps on mantissa * 10^scale; whatever they cannot settle goes to its last
// resort, the standard correctly rounded conversion of the same decimal
// number written out on the stack.
//
// The rounding mode: the product conversion is integer arithmetic and gives
// the value nearest, ties to even, in any mode. The single multiplication or
// division of the exact step is rounded by the processor, so it is correct
// only in the default round-to-nearest mode, as is the standard conversion
// the scanner falls back to; the program never leaves that mode. (The
// renderer's way back, to_integer.h, touches no floating-point operation and
// holds in every mode.) Flush-to-zero and denormals-are-zero cannot reach the
// exact step: its operands and results are normal or zero.

#include <bit>
#include <cstdint>
#include <string_view>

#include "decimal/binary64.h"
#include "decimal/exact_powers.h"

namespace gradpack::decimal {

// Decimal exponents the product conversion takes; the power-of-ten table
// holds more.
inline constexpr int product_smallest_exponent = -128;
inline constexpr int product_largest_exponent = 127;

// Converts mantissa * 10^exponent (mantissa nonzero) to the nearest binary64
// value, ties to even, by one or two 64 x 64-bit products with a 128-bit
// approximation of the power of ten. Returns false, leaving `value` alone,
// when the products cannot prove the rounding (values very close to a
// midpoint), when the result would be subnormal, infinite or zero, or when
// the exponent lies outside the product's range.
bool to_binary_nearest_even_by_product(std::uint64_t mantissa, int exponent, bool negative,
                                       double& value);

// The magnitude with the sign bit set when `negative`: no branch on a sign,
// which in a Hessian is as good as random.
inline double with_sign(double magnitude, bool negative) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) |
                               (static_cast<std::uint64_t>(negative) << binary64::sign_position));
}

// mantissa * 10^scale, correctly rounded, when an exact step can do it: a zero,
// one multiplication or division of two exact operands, or the 128-bit
// product away from a midpoint. False leaves the value to the caller.
inline bool to_binary_nearest_even(std::uint64_t mantissa, int scale, bool negative,
                                   double& value) {
  if (mantissa <= largest_exact_integer) {
    const double exact_mantissa = static_cast<double>(static_cast<std::int64_t>(mantissa));
    if (scale < 0 && scale >= -largest_exact_power) {
      value = with_sign(exact_mantissa / exact_powers_of_ten[-scale], negative);
      return true;
    }
    if (scale >= 0 && scale <= largest_exact_power) {
      value = with_sign(exact_mantissa * exact_powers_of_ten[scale], negative);
      return true;
    }
    if (mantissa == 0) {
      value = with_sign(0.0, negative);
      return true;
    }
  }
  return to_binary_nearest_even_by_product(mantissa, scale, negative, value);
}

// A decimal number as written: the digits before and after its period and
// its exponent.
struct DecimalDigits {
  std::string_view whole;     // digits only
  std::string_view fraction;  // digits only
  std::int64_t exponent = 0;  // held at plus or minus far_exponent beyond them
  bool negative = false;
};

// Whether every digit of the number fits one 64-bit integer and its
// exponent is one the conversion of mantissa * 10^scale takes directly.
inline bool in_one_integer(const DecimalDigits& number) {
  return number.whole.size() + number.fraction.size() <= 19 && number.exponent > -400 &&
         number.exponent < 400;
}

// The power of ten of that integer.
inline int scale_of_one_integer(const DecimalDigits& number) {
  return static_cast<int>(number.exponent) - static_cast<int>(number.fraction.size());
}

// Exponents are held at this magnitude: far beyond the binary64 range for a
// number of any length a record can hold.
inline constexpr std::int64_t far_exponent = std::int64_t{1} << 40;

// The last resort for mantissa * 10^scale, all of the number's digits in
// `mantissa`: false when the value rounds beyond the largest finite one; a
// value below the subnormal range gives zero with the sign.
bool to_binary_by_standard_conversion(std::uint64_t mantissa, int scale, bool negative,
                                      double& value);

// The conversion: the nearest binary64 value, ties to even, of a number whose
// significant digits all stand in `mantissa` (mantissa * 10^scale). False
// when that value rounds beyond the largest finite one; a value below the
// subnormal range gives zero with the sign.
inline bool to_binary(std::uint64_t mantissa, int scale, bool negative, double& value) {
  if (to_binary_nearest_even(mantissa, scale, negative, value)) [[likely]] {
    return true;
  }
  return to_binary_by_standard_conversion(mantissa, scale, negative, value);
}

// The same conversion of a number as written, of any length: to the form
// above when its significant digits fit 64 bits, otherwise its digits
// to the last resort.
bool to_binary(const DecimalDigits& number, double& value);

}  // namespace gradpack::decimal
