#pragma once

#include "decimal/value_cell.h"
#include "input/scan_token.h"

namespace gradpack::scan {

// The bit pattern of every not-a-number value read.
inline constexpr unsigned long long not_a_number_bits = 0xFFF8000000000000ULL;

// Converts a number token to binary64, rounded to nearest with ties to even.
// Returns `accepted`, or 64 when the value's rounding exceeds the largest finite
// number. A value below the subnormal range gives zero with the token's sign.
Refusal convert_real(const NumberText& number, double& value);
// The same as the cell a Hessian value keeps, decided by
// decimal::to_cell as on every other path.
Refusal convert_real(const NumberText& number, decimal::ValueCell& cell);

}  // namespace gradpack::scan
