// The lane steps for x86-64 processors with AVX2.

#if defined(__x86_64__)

#define GRADPACK_LANES_TARGET "avx2"

#include "input/lane_sets.h"
#include "input/lanes/avx2_lanes.h"
#include "input/processor_features.h"
#include "input/steps_over_lanes.h"

namespace gradpack::scan {

const LaneSteps avx2_lane_steps = steps_over<Avx2Lanes>("avx2", processor_has_avx2);

}  // namespace gradpack::scan

#endif
