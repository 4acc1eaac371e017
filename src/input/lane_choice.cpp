// Which set of lane steps the run takes.

#include <cstring>
#include <iterator>
#include <span>

#include "input/lane_sets.h"
#include "input/lane_steps.h"

namespace gradpack::scan {
namespace {

// Narrowest first: each set runs wherever a later one does.
const LaneSteps* const every_set[] = {
    &plain_lane_steps,
#if defined(__x86_64__)
    &ssse3_lane_steps,
    &avx2_lane_steps,
#endif
};

const LaneSteps& choose() {
#if defined(GRADPACK_FORCED_LANES)
  // A build made to run one set everywhere it can, for its tests.
  for (const LaneSteps* set : every_set) {
    if (std::strcmp(set->name, GRADPACK_FORCED_LANES) == 0 && set->runs_here()) return *set;
  }
  return plain_lane_steps;
#else
  for (auto set = std::rbegin(every_set); set != std::rend(every_set); ++set) {
    if ((*set)->runs_here()) return **set;
  }
  return plain_lane_steps;
#endif
}

}  // namespace

const LaneSteps& chosen_lane_steps() {
  static const LaneSteps& chosen = choose();
  return chosen;
}

std::span<const LaneSteps* const> built_lane_steps() { return every_set; }

const char* forced_lane_set() {
#if defined(GRADPACK_FORCED_LANES)
  return GRADPACK_FORCED_LANES;
#else
  return nullptr;
#endif
}

}  // namespace gradpack::scan
