// The lane steps for x86-64 processors with SSSE3.

#define GRADPACK_SET_TARGET "ssse3"
#define GRADPACK_SET_LANES "lanes/ops/ssse3_lanes.h"
#include "lanes/set_region.h"

namespace gradpack::lanes::GRADPACK_SET {
namespace {

bool runs_here() { return CPU_FEATURE_ACTIVE(SSSE3); }

}  // namespace

const LaneSteps steps = steps_over<Ssse3Lanes>(GRADPACK_SET_NAME, runs_here);

}  // namespace gradpack::lanes::GRADPACK_SET
