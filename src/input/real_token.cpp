#include "input/real_token.h"

#include "input/number_real.h"

namespace gradpack::scan {
namespace {

GRADPACK_VECTOR Refusal read_with_lanes(std::string_view token, const char* record_begin,
                                        double& value) {
  return read_real_token_in_lanes(token.data(), static_cast<int>(token.size()), record_begin,
                                  value);
}

}  // namespace

Refusal read_real_by_full_rules(std::string_view token, double& value) {
  NumberText number;
  if (Refusal failed = read_number_text(token, number)) return failed;
  return convert_real(number, value);
}

Refusal read_real_token(std::string_view token, const char* record_begin, double& value) {
  if (cpu_has_vectors()) return read_with_lanes(token, record_begin, value);
  return read_real_by_full_rules(token, value);
}

}  // namespace gradpack::scan
