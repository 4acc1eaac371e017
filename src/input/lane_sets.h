#pragma once

// The sets of lane steps this build has, each defined in its own file.

#include "input/lane_steps.h"

namespace gradpack::scan {

extern const LaneSteps plain_lane_steps;
#if defined(__x86_64__)
extern const LaneSteps ssse3_lane_steps;
extern const LaneSteps avx2_lane_steps;
#endif

}  // namespace gradpack::scan
