// parse_values on arbitrary field bytes: the first byte picks the count (1 to
// 5) and the kind; a refused text must end the run with 24, 59 or 64.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "input/value_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gradpack;
  fuzz::prepare_harness();
  if (size == 0) return 0;
  const int count = data[0] % 5 + 1;
  const bool integer = (data[0] & 0x80) != 0;
  std::string_view field(reinterpret_cast<const char*>(data + 1), size - 1);
  int status;
  if (integer) {
    std::int32_t targets[5] = {7, 7, 7, 7, 7};
    status = fuzz::status_of([&] { parse_values(field, count, targets); });
  } else {
    double targets[5] = {7, 7, 7, 7, 7};
    status = fuzz::status_of([&] { parse_values(field, count, targets); });
  }
  if (status != 0 && status != 24 && status != 59 && status != 64) std::abort();
  return 0;
}
