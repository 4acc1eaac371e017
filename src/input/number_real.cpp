#include "input/number_real.h"

#include <bit>
#include <cstddef>
#include <limits>

#include "decimal/to_binary.h"
#include "failure/reporting/failure_numbers.h"

namespace gradpack::scan {
namespace {

// Whether every digit of a finite number was read into one integer on the
// way, its exponent within reach of the conversion's small path.
bool in_one_integer(const NumberText& number) {
  return number.whole_digits.size() + number.fraction_digits.size() <= 19 &&
         number.exponent > -400 && number.exponent < 400;
}

// The power of ten of that integer.
int scale_of(const NumberText& number) {
  return static_cast<int>(number.exponent) - static_cast<int>(number.fraction_digits.size());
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
  bool finite = false;
  if (in_one_integer(number)) {
    finite = decimal::to_binary(number.digits_value, scale_of(number), number.negative, value);
  } else {
    finite = decimal::to_binary(
        {number.whole_digits, number.fraction_digits, number.exponent, number.negative}, value);
  }
  return finite ? accepted : failure_number::conversion_error;
}

Refusal convert_real(const NumberText& number, decimal::ValueCell& cell) {
  if (number.kind == NumberText::Kind::finite && in_one_integer(number)) {
    return decimal::to_cell(number.digits_value, scale_of(number), number.negative, cell)
               ? accepted
               : failure_number::conversion_error;
  }
  double value;
  if (Refusal failed = convert_real(number, value)) return failed;
  cell = decimal::binary_cell(value);
  return accepted;
}

}  // namespace gradpack::scan
