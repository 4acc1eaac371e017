#include "decimal/to_integer.h"

#include "decimal/multiword.h"

namespace gradpack::decimal {

std::uint64_t to_integer_nearest_even(std::uint64_t significand, int binary_exponent,
                                      int decimal_exponent) {
  // The value is numerator / denominator with
  //   numerator   = significand * 5^max(k, 0) * 2^max(k + e, 0)
  //   denominator =               5^max(-k, 0) * 2^max(-(k + e), 0)
  // where 10^k = 5^k * 2^k folds the decimal scale's twos into e.
  const int twos = binary_exponent + decimal_exponent;
  Multiword numerator = Multiword::from(significand);
  Multiword denominator = Multiword::from(1);
  if (decimal_exponent > 0) numerator.multiply_pow5(decimal_exponent);
  if (decimal_exponent < 0) denominator.multiply_pow5(-decimal_exponent);
  if (twos > 0) numerator.shift_left(twos);
  if (twos < 0) denominator.shift_left(-twos);

  // Long division one quotient bit at a time, from bit 40 down.
  constexpr int top_bit = 40;
  Multiword divisor = denominator;
  divisor.shift_left(top_bit);
  std::uint64_t quotient = 0;
  for (int bit = top_bit; bit >= 0; --bit) {
    if (compare(numerator, divisor) >= 0) {
      numerator.subtract(divisor);
      quotient |= std::uint64_t{1} << bit;
    }
    divisor.shift_right_one();
  }

  // numerator now holds the remainder; compare twice it with the denominator.
  numerator.shift_left(1);
  int against_half = compare(numerator, denominator);
  if (against_half > 0 || (against_half == 0 && (quotient & 1U) != 0)) ++quotient;
  return quotient;
}

}  // namespace gradpack::decimal
