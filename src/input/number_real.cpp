/*
 * Turns a scanned number token into a binary64 value or a value cell. The cell conversion works
 * straight from the token's digits where they fit one integer; otherwise it goes through the
 * binary64 conversion and wraps that result.
 */
#include "input/number_real.h"

#include <bit>
#include <cstddef>
#include <limits>

#include "decimal/cell_rules.h"
#include "decimal/to_binary.h"
#include "failure/reporting/failure_numbers.h"

namespace gradpack::scan {
namespace {

// The token's kind is not carried over, so a caller must tell infinities and not-a-numbers apart
// by itself.
decimal::DecimalDigits digits_of(const NumberText& number) {
  return {number.whole_digits, number.fraction_digits, number.exponent, number.negative};
}

}  // namespace

Refusal convert_real(const NumberText& number, double& value) {
  switch (number.kind) {
    case NumberText::Kind::infinity:
      value = number.negative ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
      return accepted;
    case NumberText::Kind::not_a_number:
      // The token's sign is ignored here, unlike for an infinity: one bit pattern serves both.
      value = std::bit_cast<double>(not_a_number_bits);
      return accepted;
    case NumberText::Kind::finite:
      break;
  }
  const bool finite = decimal::to_binary(digits_of(number), value);
  return finite ? accepted : failure_number::conversion_error;
}

Refusal convert_real(const NumberText& number, decimal::ValueCell& cell) {
  const decimal::DecimalDigits digits = digits_of(number);
  if (number.kind == NumberText::Kind::finite && decimal::in_one_integer(digits)) {
    // Every digit read into one integer on the way.
    return decimal::to_cell(number.digits_value, decimal::scale_of_one_integer(digits),
                            number.negative, cell)
               ? accepted
               : failure_number::conversion_error;
  }
  double value;
  // Infinities and not-a-numbers also come this way; on a refusal `cell` stays unassigned.
  if (Refusal failed = convert_real(number, value)) return failed;
  cell = decimal::binary_cell(value);
  return accepted;
}

}  // namespace gradpack::scan
