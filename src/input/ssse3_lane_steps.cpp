// The lane steps for x86-64 processors with SSSE3.

#if defined(__x86_64__)

#define GRADPACK_LANES_TARGET "ssse3"

#include <sys/platform/x86.h>

#include "input/lane_sets.h"
#include "input/lanes/ssse3_lanes.h"
#include "input/steps_over_lanes.h"

namespace gradpack::scan {
namespace {

// As the C library found it at start, with the system's support for the
// registers: no question to the processor of our own, each of which costs a
// virtual machine's exit.
bool has_ssse3() { return CPU_FEATURE_ACTIVE(SSSE3); }

}  // namespace

const LaneSteps ssse3_lane_steps = steps_over<Ssse3Lanes>("ssse3", has_ssse3);

}  // namespace gradpack::scan

#endif
