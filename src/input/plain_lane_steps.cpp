// The lane steps in plain C++, for every processor.

#include "input/lane_sets.h"
#include "input/lanes/plain_lanes.h"
#include "input/steps_over_lanes.h"

namespace gradpack::scan {
namespace {

bool runs_everywhere() { return true; }

}  // namespace

const LaneSteps plain_lane_steps = steps_over<PlainLanes>("plain", runs_everywhere);

}  // namespace gradpack::scan
