// render_real on arbitrary bits against the C library's exact %.11e
// conversion (C locale, default rounding mode): the oracle of the renderer's
// tests.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "output/render_real.h"
#include "render_real_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  double value;
  std::memcpy(&value, data, 8);
  char field[20];
  gradpack::render_real(value, field);
  const std::string expected = gradpack::testing::oracle_field(value);
  if (expected.size() != 20 || std::memcmp(field, expected.data(), 20) != 0) std::abort();
  return 0;
}
