// The lane steps in plain C++, for every processor.

#define GRADPACK_SET_LANES "lanes/ops/plain_lanes.h"
#include "lanes/set_region.h"

namespace gradpack::lanes::GRADPACK_SET {
namespace {

bool runs_everywhere() { return true; }

}  // namespace

const LaneSteps steps = steps_over<PlainLanes>(GRADPACK_SET_NAME, runs_everywhere);

}  // namespace gradpack::lanes::GRADPACK_SET
