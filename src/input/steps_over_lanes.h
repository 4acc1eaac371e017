#pragma once

// One set of lane steps made from the templates of the fast paths over the
// lanes of one instruction set. Included only by the files of the sets of
// lane steps, each of which defines GRADPACK_LANES_TARGET first
// (target_region.h).

#include "input/field_scan_steps.h"
#include "input/lane_steps.h"
#include "input/lanes/target_region.h"
#include "input/printed_shape_reader.h"
#include "input/row_layout_steps.h"

namespace gradpack::scan {

GRADPACK_TARGETED_BEGIN

template <typename Lanes>
constexpr LaneSteps steps_over(const char* name, bool (*runs_here)()) {
  return {name,
          runs_here,
          &PrintedShapeReader<Lanes>::has_shape,
          &RowLayoutSteps<Lanes>::scan,
          &field_scan::scan_reals_by<Lanes>,
          &PrintedShapeReader<Lanes>::read_real};
}

GRADPACK_TARGETED_END

}  // namespace gradpack::scan
