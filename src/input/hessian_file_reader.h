#pragma once

#include <cstdint>

#include "input/hessian_blocks.h"

namespace gradpack {

inline constexpr const char* hessian_file_name = "mol.hess";

// Reads mol.hess on the input channel: the "$hessian" marker line, the line
// after it, then blocks of five columns, each a header line and one row line
// per matrix row. Every value of every row line is parsed and checked; the
// elements above the diagonal are not kept, and the lower triangle, of
// 3 · natoms rows (or none), is kept in the file's order. The storage is
// requested (and may fail) before the file is opened.
HessianBlocks read_hessian_file(std::int32_t natoms);

}  // namespace gradpack
