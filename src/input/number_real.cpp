#include "input/number_real.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "failure/reporting/failure_numbers.h"

namespace gradpack::scan {
namespace {

// The decimal exponent of the leading nonzero digit, saturated far beyond
// the binary64 range; only its sign matters to the caller.
std::int64_t leading_digit_exponent(const NumberText& number) {
  constexpr std::int64_t far = std::int64_t{1} << 40;
  std::int64_t exponent = 0;
  for (char c : number.exponent_digits) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > far) {
      exponent = far;
      break;
    }
  }
  if (number.exponent_negative) exponent = -exponent;
  std::size_t first = number.whole_digits.find_first_not_of('0');
  if (first != std::string_view::npos) {
    return exponent + static_cast<std::int64_t>(number.whole_digits.size() - first - 1);
  }
  first = number.fraction_digits.find_first_not_of('0');
  if (first == std::string_view::npos) first = number.fraction_digits.size();
  return exponent - static_cast<std::int64_t>(first) - 1;
}

// The token rewritten in the form the standard conversion reads:
// [-]digits[.digits][e[-]digits].
void append_plain_form(const NumberText& number, std::string& text) {
  if (number.negative) text.push_back('-');
  text.append(number.whole_digits);
  if (number.has_period) {
    text.push_back('.');
    text.append(number.fraction_digits);
  }
  if (!number.exponent_digits.empty()) {
    text.push_back('e');
    if (number.exponent_negative) text.push_back('-');
    text.append(number.exponent_digits);
  }
}

}  // namespace

Refusal convert_real(const NumberText& number, double& value) {
  switch (number.kind) {
    case NumberText::Kind::infinity:
      value = number.negative ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
      return accepted;
    case NumberText::Kind::not_a_number:
      value = std::bit_cast<double>(not_a_number_bits);
      return accepted;
    case NumberText::Kind::finite:
      break;
  }
  thread_local std::string text;
  text.clear();
  append_plain_form(number, text);
  double converted = 0.0;
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, converted);
  if (result.ec == std::errc::result_out_of_range) {
    // Reported both for overflow and for a value that rounds to zero.
    if (leading_digit_exponent(number) >= 0) return failure_number::conversion_error;
    value = number.negative ? -0.0 : 0.0;
    return accepted;
  }
  if (result.ec != std::errc{} || result.ptr != end) return failure_number::syntax_error;
  value = converted;
  return accepted;
}

}  // namespace gradpack::scan
