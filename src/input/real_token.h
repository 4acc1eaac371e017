#pragma once

// The one reading of a real number token, by its two ends: the shape row
// lines print values in, [sign]d.<digits>E<sign>dd, recognised and converted
// in a few vector steps; any other token by the full value syntax. Both ends
// convert through decimal::to_binary, so a token gives the same value by
// either, and a token the fast end declines falls back alone.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decimal/to_binary.h"
#include "input/printed_shape_reader.h"
#include "input/scan_token.h"

namespace gradpack::scan {

// The full end: the value syntax, then the conversion. Returns `accepted`,
// or the failure number (59, 64).
Refusal read_real_by_full_rules(std::string_view token, double& value);

// The fast end alone: true, the value assigned, when the token of `length`
// bytes at `token`, in a record that starts at `record_begin`, has the
// printed shape. For code built for the vector steps.
GRADPACK_VECTOR inline bool read_printed_token(const char* token, int length,
                                               const char* record_begin, double& value) {
  std::uint64_t mantissa = 0;
  int scale = 0;
  if (!printed_parts(token, length, record_begin, mantissa, scale)) return false;
  // Two exponent digits: far inside the range, so the conversion cannot fail.
  (void)decimal::to_binary(mantissa, scale, token[0] == '-', value);
  return true;
}

// Both ends, for code built for the vector steps.
GRADPACK_VECTOR inline Refusal read_real_token_in_lanes(const char* token, int length,
                                                        const char* record_begin, double& value) {
  if (read_printed_token(token, length, record_begin, value)) [[likely]] {
    return accepted;
  }
  return read_real_by_full_rules({token, static_cast<std::size_t>(length)}, value);
}

// The same for any caller: the vector steps where the processor has them.
Refusal read_real_token(std::string_view token, const char* record_begin, double& value);

}  // namespace gradpack::scan
