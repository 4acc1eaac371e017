#pragma once

// Tests of the value path run once on each set of lane steps the build has.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lanes/lane_steps.h"

namespace gradpack::testing {

// A test run on each set of lane steps the build has (the parameter), which
// every step of the value path takes for the test's length: a set whose
// instructions this processor lacks is skipped.
class LanesTest : public ::testing::TestWithParam<const lanes::LaneSteps*> {
 protected:
  void SetUp() override {
    if (!GetParam()->runs_here()) GTEST_SKIP() << "this processor has no " << GetParam()->name;
    forced_.emplace(*GetParam());
  }
  void TearDown() override { forced_.reset(); }

 private:
  std::optional<lanes::LaneStepsForced> forced_;
};

inline std::string lane_set_name(const ::testing::TestParamInfo<const lanes::LaneSteps*>& set) {
  return set.param->name;
}

#define INSTANTIATE_LANE_SETS(fixture) \
  INSTANTIATE_TEST_SUITE_P(            \
      EachSet, fixture, ::testing::ValuesIn(::gradpack::lanes::built_lane_steps()), lane_set_name)

}  // namespace gradpack::testing
