#include "input/number_real.h"

#include <bit>
#include <cstddef>
#include <limits>

#include "decimal/to_binary.h"
#include "failure/reporting/failure_numbers.h"

namespace gradpack::scan {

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
  const std::size_t fraction = number.fraction_digits.size();
  bool finite = false;
  if (number.whole_digits.size() + fraction <= 19 && number.exponent > -400 &&
      number.exponent < 400) {
    // Every digit read into one integer on the way.
    finite = decimal::to_binary(number.digits_value,
                                static_cast<int>(number.exponent) - static_cast<int>(fraction),
                                number.negative, value);
  } else {
    finite = decimal::to_binary(
        {number.whole_digits, number.fraction_digits, number.exponent, number.negative}, value);
  }
  return finite ? accepted : failure_number::conversion_error;
}

}  // namespace gradpack::scan
