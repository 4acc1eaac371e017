// The lane steps for x86-64 processors with AVX2.

#if defined(__x86_64__)

#define GRADPACK_LANES_TARGET "avx2"

#include <sys/platform/x86.h>

#include "input/lane_sets.h"
#include "input/lanes/avx2_lanes.h"
#include "input/steps_over_lanes.h"

namespace gradpack::scan {
namespace {

// As the C library found it at start, with the system's support for the
// registers: no question to the processor of our own, each of which costs a
// virtual machine's exit.
bool has_avx2() { return CPU_FEATURE_ACTIVE(AVX2); }

}  // namespace

const LaneSteps avx2_lane_steps = steps_over<Avx2Lanes>("avx2", has_avx2);

}  // namespace gradpack::scan

#endif
