#pragma once

// Readings of a field into binary64 values that only the tests and the fuzz
// targets compare with each other: the general scanner alone, on no lane
// code, and the fast path alone by the set of lane steps in use, each over
// the whole field.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "input/scan_fast.h"
#include "input/scan_general.h"
#include "lanes/lane_steps.h"

namespace gradpack::scan {

// Steps that run no lane code: every fast path declines, so that the
// general scanner reads every token by the full value syntax.
inline const lanes::LaneSteps& no_lane_steps() {
  static const lanes::LaneSteps none = {
      "none",
      [] { return true; },
      false,
      [](const char*, int, const char*) { return false; },
      [](const char*, int, const char*, double&) { return false; },
      [](const lanes::LearnedRow&, std::string_view, int, decimal::ValueCell*, int) {
        return false;
      },
      [](std::string_view, int, double*, std::size_t& stopped_at, lanes::OtherTokenReading) {
        stopped_at = 0;
        return 0;
      },
      [](char* out, std::uint64_t digits) {
        std::snprintf(out, 16, "%012llu", static_cast<unsigned long long>(digits));
      },
      nullptr,  // every record field by field
  };
  return none;
}

// The general scanner from the field's start, every rule included, with no
// lane code.
inline void scan_field(std::string_view field, int count, double* targets) {
  const lanes::LaneStepsForced no_lanes(no_lane_steps());
  scan_field_from(field, 0, 0, count, targets);
}

// Whether the fast path, by the set of lane steps in use, assigns all
// `count` values of the field.
inline bool scan_plain_reals(std::string_view field, int count, double* targets) {
  std::size_t stopped_at = 0;
  return scan_reals_ahead(field, count, targets, stopped_at) == count;
}

}  // namespace gradpack::scan
