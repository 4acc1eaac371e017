/*
 * Splits a token into number text, then converts that, stopping at the first refusal.
 */
#include "input/real_token.h"

#include "input/number_real.h"

namespace gradpack::scan {

Refusal read_real_by_full_rules(std::string_view token, double& value) {
  NumberText number;
  if (Refusal failed = read_number_text(token, number)) return failed;
  return convert_real(number, value);
}

bool reads_alone_by_full_rules(std::string_view token, double& value) {
  // A false answer can still leave value assigned, when an accepted token opens a NaN payload.
  return !read_real_by_full_rules(token, value) && !opens_nan_payload(token);
}

}  // namespace gradpack::scan
