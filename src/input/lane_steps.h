#pragma once

// The scanner's fast paths as one set of lane steps per instruction set
// (plain C++, and on x86-64 SSSE3 and AVX2), each built in its
// own file from the same templates, and the one the run takes: chosen once,
// the first time it is asked for, from what the processor reports.

#include <cstddef>
#include <span>
#include <string_view>

#include "decimal/value_cell.h"
#include "input/scan_token.h"

namespace gradpack::scan {

class RowLayout;

struct LaneSteps {
  const char* name;  // "plain", "ssse3", "avx2"
  // Whether this processor has the instructions of the set.
  bool (*runs_here)();

  // Whether the token of `length` bytes at `token`, in a field that starts
  // at `field_begin`, has the printed shape.
  bool (*has_printed_shape)(const char* token, int length, const char* field_begin);
  // RowLayout::scan by these steps.
  bool (*scan_row)(const RowLayout& layout, std::string_view field, int count,
                   decimal::ValueCell* targets, int kept);
  // scan_reals_ahead (scan_fast.h) by these steps.
  int (*scan_reals_ahead)(std::string_view field, int count, double* targets,
                          std::size_t& stopped_at);
  // read_real_token (real_token.h) by these steps.
  Refusal (*read_real_token)(std::string_view token, const char* record_begin, double& value);
};

// The set the run takes: the widest this processor runs, or, in a build
// made to force one (GRADPACK_LANES), that set where the processor runs it.
const LaneSteps& chosen_lane_steps();

// Every set this build has, the plain one first.
std::span<const LaneSteps* const> built_lane_steps();

// The name of the set a build forces (GRADPACK_LANES), or null.
const char* forced_lane_set();

}  // namespace gradpack::scan
