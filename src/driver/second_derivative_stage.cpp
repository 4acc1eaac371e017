/*
 * Appends the second-derivative records in file order: polarizability and dipole derivatives
 * first, then the Hessian, which is read whole before the writer fetches its cells piece by piece
 * through a callback.
 */
#include "driver/second_derivative_stage.h"

#include "input/atom_coordinates.h"
#include "input/hessian_file_reader.h"
#include "output/results_layout.h"
#include "output/results_writer.h"

namespace gradpack {

// What the reader keeps is what the results file's layout counts.
static_assert(coordinates_per_atom == results_layout::components_per_atom,
              "the Hessian's rows per atom are the gradient's components per atom");
// For 1 atom the triangle has 3 * 4 / 2 = 6 values, for 5 atoms 15 * 16 / 2 = 120; a formula that
// agrees at one size only is caught by the others.
static_assert(HessianBlocks::cell_count(1) == results_layout::lower_triangle_values(1) &&
                  HessianBlocks::cell_count(5) == results_layout::lower_triangle_values(5) &&
                  HessianBlocks::cell_count(3000) == results_layout::lower_triangle_values(3000),
              "the store holds the triangle the results file writes");

void run_second_derivative_stage(std::int32_t natoms) {
  write_polar_records();
  write_ddip_records(natoms);
  const HessianBlocks hessian = read_hessian_file(natoms);
  write_hessian_records(hessian.order(), [&hessian](std::int64_t row, std::int64_t first,
                                                    std::size_t count, decimal::ValueCell* cells) {
    hessian.gather(row, first, count, cells);
  });
}

}  // namespace gradpack
