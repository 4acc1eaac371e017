#pragma once

// The one reading of a real number token, by its two ends: the shape row
// lines print values in, [sign]d.<digits>E<sign>dd, recognised and converted
// in a few lane steps (the run's set of lane steps); any other token by the full
// value syntax. Both ends convert through decimal::to_binary, so a token
// gives the same value by either, and a token the fast end declines falls
// back alone.

#include <string_view>

#include "input/scan_token.h"
#include "lanes/lane_steps.h"

namespace gradpack::scan {

// The full end: the value syntax, then the conversion. Returns `accepted`,
// or the failure number (59, 64).
Refusal read_real_by_full_rules(std::string_view token, double& value);

// The full end for the fast path of a field (scan_fast.h): true, `value`
// assigned, when the token is accepted and no other item begins in it.
bool reads_alone_by_full_rules(std::string_view token, double& value);

// Both ends, the token in a record that starts at `record_begin`.
inline Refusal read_real_token(std::string_view token, const char* record_begin, double& value) {
  if (lanes::lane_steps().read_printed(token.data(), static_cast<int>(token.size()), record_begin,
                                       value)) [[likely]] {
    return accepted;
  }
  return read_real_by_full_rules(token, value);
}

}  // namespace gradpack::scan
