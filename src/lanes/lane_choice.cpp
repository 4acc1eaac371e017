// Which set of lane steps the run takes.

#include <cstring>
#include <iterator>
#include <span>

#include "lanes/lane_steps.h"

namespace gradpack::lanes {

// Each set's table, defined by its own file in sets/ (built_lane_sets.h is
// written by the build from its list of sets, narrowest first).
#define GRADPACK_BUILT_LANE_SET(set) \
  namespace set {                    \
  extern const LaneSteps steps;      \
  }
#include "lanes/built_lane_sets.h"
#undef GRADPACK_BUILT_LANE_SET

namespace {

// Narrowest first: each set runs wherever a later one does.
const LaneSteps* const every_set[] = {
#define GRADPACK_BUILT_LANE_SET(set) &set::steps,
#include "lanes/built_lane_sets.h"
#undef GRADPACK_BUILT_LANE_SET
};

const LaneSteps& choose() {
#if defined(GRADPACK_FORCED_LANES)
  // A program made to run one set everywhere it can, for its tests.
  for (const LaneSteps* set : every_set) {
    if (std::strcmp(set->name, GRADPACK_FORCED_LANES) == 0 && set->runs_here()) return *set;
  }
  return *every_set[0];
#else
  for (auto set = std::rbegin(every_set); set != std::rend(every_set); ++set) {
    if ((*set)->runs_here()) return **set;
  }
  return *every_set[0];
#endif
}

}  // namespace

const LaneSteps* choice_detail::in_use = &choose();

std::span<const LaneSteps* const> built_lane_steps() { return every_set; }

LaneStepsForced::LaneStepsForced(const LaneSteps& set) : before_(choice_detail::in_use) {
  choice_detail::in_use = &set;
}

LaneStepsForced::~LaneStepsForced() { choice_detail::in_use = before_; }

}  // namespace gradpack::lanes
