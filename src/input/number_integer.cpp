/*
 * Turns number text into 32-bit integers by two routes. Plain digit strings are summed in a 64-bit
 * accumulator and never pass through floating point; tokens written as reals go through
 * convert_real and are range-checked before the cast. The caller's integer is written only on
 * success, so a refusal leaves its old value in place.
 */
#include "input/number_integer.h"

#include <cstddef>

#include "failure/reporting/failure_numbers.h"
#include "input/number_real.h"

namespace gradpack::scan {
namespace {

constexpr std::int64_t int32_low = -2147483648LL;
constexpr std::int64_t int32_high = 2147483647LL;

// Decimal digits (at least one) with a sign, exactly; false outside the
// 32-bit range.
bool exact_integer(bool negative, std::string_view digits, std::int32_t& value) {
  if (digits.empty()) return false;
  std::int64_t magnitude = 0;
  for (char c : digits) {
    magnitude = magnitude * 10 + (c - '0');
    // Testing after each digit keeps the next multiplication far inside 64 bits, however long the
    // text is. The bound is one above int32_high because the sign is not applied yet: 2147483648
    // passes here, then is accepted with a minus and refused without one.
    if (magnitude > int32_high + 1) return false;  // out of range already
  }
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value < int32_low || signed_value > int32_high) return false;
  value = static_cast<std::int32_t>(signed_value);
  return true;
}

}  // namespace

Refusal convert_integer(const NumberText& number, std::int32_t& value) {
  if (number.kind != NumberText::Kind::finite) return failure_number::conversion_error;
  if (!number.has_period && !number.has_exponent_letter) {
    if (number.has_sign_exponent) return failure_number::conversion_error;
    return exact_integer(number.negative, number.whole_digits, value)
               ? accepted
               : failure_number::conversion_error;
  }
  double real = 0.0;
  if (Refusal failed = convert_real(number, real)) return failed;
  // Truncation toward zero keeps exactly the reals in (-2^31 - 1, 2^31).
  if (!(real > -2147483649.0 && real < 2147483648.0)) return failure_number::conversion_error;
  // The range test makes this cast well defined: 2147483647.9 becomes 2147483647.
  value = static_cast<std::int32_t>(real);
  return accepted;
}

Refusal convert_repeat_count(std::string_view text, std::int32_t& count) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  for (char c : text) {
    if (!is_digit(c)) return failure_number::conversion_error;
  }
  // An empty text or a lone sign arrives here without digits, and exact_integer refuses it.
  return exact_integer(negative, text, count) ? accepted : failure_number::conversion_error;
}

}  // namespace gradpack::scan
