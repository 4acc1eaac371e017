// The set of lane steps a run takes: the widest this processor runs, or in
// a build made to force one, that one where the processor runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "input/lane_steps.h"

namespace gradpack::testing {
namespace {

TEST(LaneChoice, TakesTheWidestSetThisProcessorRunsOrTheForcedOne) {
  const auto sets = scan::built_lane_steps();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(std::string(sets.front()->name), "plain");
  EXPECT_TRUE(sets.front()->runs_here());

  const scan::LaneSteps& chosen = scan::chosen_lane_steps();
  EXPECT_EQ(&chosen, &scan::chosen_lane_steps()) << "the choice is made once";
  EXPECT_TRUE(chosen.runs_here()) << chosen.name;
  const auto at = std::find(sets.begin(), sets.end(), &chosen);
  ASSERT_NE(at, sets.end()) << chosen.name << " is not a set of this build";

  const std::string forced = GRADPACK_LANES;
  if (forced == "best") {
    for (auto wider = std::next(at); wider != sets.end(); ++wider) {
      EXPECT_FALSE((*wider)->runs_here())
          << (*wider)->name << " runs here, wider than " << chosen.name;
    }
    return;
  }
  const auto named = std::find_if(sets.begin(), sets.end(),
                                  [&](const scan::LaneSteps* set) { return set->name == forced; });
  ASSERT_NE(named, sets.end()) << "the build forces " << forced << ", which it does not have";
  if (!(*named)->runs_here()) GTEST_SKIP() << "this processor has no " << forced;
  EXPECT_EQ(std::string(chosen.name), forced);
}

}  // namespace
}  // namespace gradpack::testing
