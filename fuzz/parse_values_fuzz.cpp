// parse_values on arbitrary field bytes: the first byte picks the count (1 to
// 5) and the kind; a refused text must end the run with 24, 59 or 64, and
// the fast path must agree with the general scanner wherever it takes a field.
// The field's two halves are a row layout's test too: a layout learned from
// the first must, wherever it takes the second, agree with the general
// scanner on it. Every set of lane steps the processor runs is checked.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fuzz_support.h"
#include "input/row_layout.h"
#include "input/scan_general.h"
#include "input/value_scanner.h"
#include "lanes/lane_steps.h"
#include "value_scans.h"

namespace {

using namespace gradpack;

void check_fast_paths(std::string_view field, int count, const lanes::LaneSteps& steps) {
  const lanes::LaneStepsForced forced(steps);
  // Where the fast path takes a field, the general scanner must agree to the bit.
  double fast[5] = {7, 7, 7, 7, 7};
  double general[5] = {7, 7, 7, 7, 7};
  if (scan::scan_plain_reals(field, count, fast)) {
    if (fuzz::status_of([&] { scan::scan_field(field, count, general); }) != 0) std::abort();
    if (std::memcmp(fast, general, sizeof fast) != 0) std::abort();
  }
  // Where the fast path reads values ahead of a hand-over, they are the
  // general scanner's too, and it hands over inside the field.
  double ahead[5] = {7, 7, 7, 7, 7};
  double all_general[5] = {7, 7, 7, 7, 7};
  std::size_t stopped_at = 0;
  const int taken = scan::scan_reals_ahead(field, count, ahead, stopped_at);
  if (stopped_at > field.size() || taken < 0 || taken > count) std::abort();
  if (taken > 0 && fuzz::status_of([&] { scan::scan_field(field, count, all_general); }) == 0 &&
      std::memcmp(ahead, all_general, sizeof(double) * static_cast<std::size_t>(taken)) != 0) {
    std::abort();
  }
  const std::string_view learned = field.substr(0, field.size() / 2);
  const std::string_view checked = field.substr(field.size() / 2, learned.size());
  scan::RowLayout layout;
  layout.learn(learned, count);
  constexpr decimal::ValueCell untouched{7};
  decimal::ValueCell by_layout[5] = {untouched, untouched, untouched, untouched, untouched};
  decimal::ValueCell by_general[5] = {untouched, untouched, untouched, untouched, untouched};
  if (layout.scan(checked, count, by_layout, count)) {
    if (fuzz::status_of([&] { scan::scan_field(checked, count, by_general); }) != 0) std::abort();
    if (std::memcmp(by_layout, by_general, sizeof by_layout) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
    // Each set of lane steps this processor runs is held to the general
    // scanner on the same bytes.
    for (const lanes::LaneSteps* steps : lanes::built_lane_steps()) {
      if (steps->runs_here()) check_fast_paths(field, count, *steps);
    }
  }
  if (status != 0 && status != 24 && status != 59 && status != 64) std::abort();
  return 0;
}
