#pragma once

#include <cstdint>
#include <string_view>

#include "input/scan_token.h"

namespace gradpack::scan {

// Converts a number token for a signed 32-bit target. A token with no period
// and no exponent letter is taken exactly as a decimal integer; one with a
// period or an exponent letter is converted as a real and truncated toward
// zero. Returns `accepted`, or 64: a value outside the 32-bit range, an infinity, a
// not-a-number, a sign-only exponent without a period.
Refusal convert_integer(const NumberText& number, std::int32_t& value);

// Converts the count r of a repeat form r*c: an optional sign and decimal
// digits within the 32-bit range. Returns `accepted` or 64.
Refusal convert_repeat_count(std::string_view text, std::int32_t& count);

}  // namespace gradpack::scan
