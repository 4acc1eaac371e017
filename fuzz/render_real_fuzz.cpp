// render_real on arbitrary bits against the C library's exact %.11e
// conversion (C locale, default rounding mode).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "output/render_real.h"

namespace {

void reference_field(double value, char* field) {
  std::memset(field, ' ', 20);
  if (std::isnan(value)) {
    std::memcpy(field + 17, "NaN", 3);
    return;
  }
  if (std::isinf(value)) {
    if (value < 0) std::memcpy(field + 11, "-Infinity", 9);
    else std::memcpy(field + 12, "Infinity", 8);
    return;
  }
  if (value == 0) {
    std::memcpy(field, "  0.000000000000D+00", 20);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.11e", std::fabs(value));
  int exponent = std::atoi(std::strchr(text, 'e') + 1) + 1;
  char out[32];
  int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude <= 99) {
    std::snprintf(out, sizeof out, "%c0.%c%.11sD%c%02d", value < 0 ? '-' : ' ', text[0], text + 2,
                  exponent < 0 ? '-' : '+', magnitude);
  } else {
    std::snprintf(out, sizeof out, "%c0.%c%.11s%c%03d", value < 0 ? '-' : ' ', text[0], text + 2,
                  exponent < 0 ? '-' : '+', magnitude);
  }
  std::memcpy(field + 1, out, 19);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  double value;
  std::memcpy(&value, data, 8);
  char field[20];
  char expected[20];
  gradpack::render_real(value, field);
  reference_field(value, expected);
  if (std::memcmp(field, expected, 20) != 0) std::abort();
  return 0;
}
