#pragma once

#include <cstdint>

namespace gradpack {

inline constexpr const char* hessian_file_name = "mol.hess";

// The part of HESS that the results file holds: the lower triangle, row by
// row, of a matrix of `order` rows (3 · natoms, or 0).
struct HessianTriangle {
  const double* elements;
  std::int64_t order;
};

// Reads mol.hess on the input channel: the "$hessian" marker line, the line
// after it, then blocks of five columns, each a header line and one row line
// per matrix row. Every value of every row line is parsed and checked; the
// elements above the diagonal are not kept. The storage is requested (and may
// fail) before the file is opened.
HessianTriangle read_hessian_file(std::int32_t natoms);

}  // namespace gradpack
