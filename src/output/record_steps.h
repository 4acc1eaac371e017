#pragma once

// The steps every whole-record render shares, built for each render's set
// in its file (which defines GRADPACK_LANES_TARGET first, target_region.h):
// the records in steps of eight, the cells of each step checked at once.
//
// `Kernel` gives all_taken(cells, count), whether it takes every one of
// cells[0, count), and render_taken(cells, records, out) for records whose
// cells it all takes.

#include <cstddef>

#include "decimal/value_cell.h"
#include "input/lanes/target_region.h"
#include "output/record_render.h"

namespace gradpack::record_steps {

GRADPACK_TARGETED_BEGIN

// Renders the records of cells[0, 3 * records) from the first up to the
// first that holds a cell the kernel does not take, and returns how many.
template <typename Kernel>
std::size_t render_records(const decimal::ValueCell* cells, std::size_t records, char* out) {
  constexpr std::size_t step = 8;
  std::size_t done = 0;
  while (done < records) {
    const decimal::ValueCell* const from = cells + done * cells_per_record;
    char* const to = out + done * record_width;
    std::size_t now = records - done < step ? records - done : step;
    if (!Kernel::all_taken(from, now * cells_per_record)) [[unlikely]] {
      std::size_t taken = 0;
      while (Kernel::all_taken(from + taken * cells_per_record, cells_per_record)) ++taken;
      Kernel::render_taken(from, taken, to);
      return done + taken;
    }
    Kernel::render_taken(from, now, to);
    done += now;
  }
  return done;
}

GRADPACK_TARGETED_END

}  // namespace gradpack::record_steps
