#include "input/real_token.h"

#include "input/number_real.h"

namespace gradpack::scan {

Refusal read_real_by_full_rules(std::string_view token, double& value) {
  NumberText number;
  if (Refusal failed = read_number_text(token, number)) return failed;
  return convert_real(number, value);
}

}  // namespace gradpack::scan

namespace gradpack::lanes {

// The fast paths' slow way, called from each set's steps: kept out of line
// there, where the inlining the steps need comes first.
[[gnu::noinline]] bool reads_alone_by_full_rules(std::string_view token, double& value) {
  return !scan::read_real_by_full_rules(token, value) && !scan::opens_nan_payload(token);
}

}  // namespace gradpack::lanes
