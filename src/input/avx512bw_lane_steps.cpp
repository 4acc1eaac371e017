// The lane steps for x86-64 processors with AVX-512BW.

#if defined(__x86_64__)

#define GRADPACK_LANES_TARGET "avx512bw"

#include "input/lane_sets.h"
#include "input/lanes/avx512_lanes.h"
#include "input/steps_over_lanes.h"

namespace gradpack::scan {
namespace {

bool has_avx512bw() { return __builtin_cpu_supports("avx512bw"); }

}  // namespace

const LaneSteps avx512bw_lane_steps = steps_over<Avx512Lanes>("avx512bw", has_avx512bw);

}  // namespace gradpack::scan

#endif
