// The lane steps for x86-64 processors with SSSE3.

#if defined(__x86_64__)

#define GRADPACK_LANES_TARGET "ssse3"

#include "input/lane_sets.h"
#include "input/lanes/ssse3_lanes.h"
#include "input/processor_features.h"
#include "input/steps_over_lanes.h"

namespace gradpack::scan {

const LaneSteps ssse3_lane_steps = steps_over<Ssse3Lanes>("ssse3", processor_has_ssse3);

}  // namespace gradpack::scan

#endif
