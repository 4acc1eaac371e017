#include "input/number_real.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "decimal/to_binary.h"
#include "failure/reporting/failure_numbers.h"

namespace gradpack::scan {
namespace {

// The written exponent, held at far_exponent beyond it.
std::int64_t written_exponent(const NumberText& number) {
  std::int64_t exponent = 0;
  for (char c : number.exponent_digits) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > decimal::far_exponent) {
      exponent = decimal::far_exponent;
      break;
    }
  }
  return number.exponent_negative ? -exponent : exponent;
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
  const decimal::DecimalDigits digits{number.whole_digits, number.fraction_digits,
                                      written_exponent(number), number.negative};
  if (!decimal::to_binary(digits, value)) return failure_number::conversion_error;
  return accepted;
}

}  // namespace gradpack::scan
