// The lane steps for x86-64 processors with AVX2.

#if defined(__x86_64__)

#define GRADPACK_LANES_TARGET "avx2"

#include "input/lane_sets.h"
#include "input/lanes/avx2_lanes.h"
#include "input/steps_over_lanes.h"

namespace gradpack::scan {
namespace {

bool has_avx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace

const LaneSteps avx2_lane_steps = steps_over<Avx2Lanes>("avx2", has_avx2);

}  // namespace gradpack::scan

#endif
