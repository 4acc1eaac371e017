#pragma once

#include <cstdint>

#include "input/hessian_blocks.h"
#include "input/lane_steps.h"

namespace gradpack {

inline constexpr const char* hessian_file_name = "mol.hess";

// Reads mol.hess on the input channel: the "$hessian" marker line, the line
// after it, then blocks of five columns, each a header line and one row line
// per matrix row. Every value of every row line is parsed and checked; the
// elements above the diagonal are not kept, and the lower triangle, of
// 3 · natoms rows (or none), is kept in the file's order. The storage is
// requested (and may fail) before the file is opened. The row lines are read
// by the given set of lane steps, the run's own by default.
HessianBlocks read_hessian_file(std::int32_t natoms,
                                const scan::LaneSteps& steps = scan::chosen_lane_steps());

}  // namespace gradpack
