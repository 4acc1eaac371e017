// The set of lane steps a run takes: the widest this processor runs, or in
// a build made to force one, that one where the processor runs it; and the
// one test hook that puts another in its place.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "lanes/lane_steps.h"
#include "value_scans.h"

namespace gradpack::testing {
namespace {

TEST(LaneChoice, TakesTheWidestSetThisProcessorRunsOrTheForcedOne) {
  const auto sets = lanes::built_lane_steps();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(std::string(sets.front()->name), "plain");
  EXPECT_TRUE(sets.front()->runs_here());

  const lanes::LaneSteps& chosen = lanes::lane_steps();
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
                                  [&](const lanes::LaneSteps* set) { return set->name == forced; });
  ASSERT_NE(named, sets.end()) << "the build forces " << forced << ", which it does not have";
  if (!(*named)->runs_here()) GTEST_SKIP() << "this processor has no " << forced;
  EXPECT_EQ(std::string(chosen.name), forced);
}

// The hook puts its set in place for as long as it lives, nested ones
// included, and then gives back exactly what stood before.
TEST(LaneChoice, AForcedSetHoldsWhileItsHookLivesAndTheChoiceComesBack) {
  const lanes::LaneSteps& chosen = lanes::lane_steps();
  const lanes::LaneSteps& plain = *lanes::built_lane_steps().front();
  {
    const lanes::LaneStepsForced outer(plain);
    EXPECT_EQ(&lanes::lane_steps(), &plain);
    {
      const lanes::LaneStepsForced inner(scan::no_lane_steps());
      EXPECT_EQ(&lanes::lane_steps(), &scan::no_lane_steps());
    }
    EXPECT_EQ(&lanes::lane_steps(), &plain);
  }
  EXPECT_EQ(&lanes::lane_steps(), &chosen);
}

}  // namespace
}  // namespace gradpack::testing
