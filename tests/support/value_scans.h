#pragma once

// Readings of a field into binary64 values that only the tests and the fuzz
// targets compare with each other: the general scanner alone and the fast
// path alone, each over the whole field.

#include <cstddef>
#include <string_view>

#include "input/scan_fast.h"
#include "input/scan_general.h"

namespace gradpack::scan {

// The general scanner from the field's start, every rule included.
inline void scan_field(std::string_view field, int count, double* targets) {
  scan_field_from(field, 0, 0, count, targets);
}

// Whether the fast path, by the given set of lane steps, assigns all
// `count` values of the field.
inline bool scan_plain_reals(std::string_view field, int count, double* targets,
                             const LaneSteps& steps = chosen_lane_steps()) {
  std::size_t stopped_at = 0;
  return scan_reals_ahead(field, count, targets, stopped_at, steps) == count;
}

}  // namespace gradpack::scan
