#pragma once

// The steps every whole-record render shares, built for each render's set
// in its file (which defines GRADPACK_LANES_TARGET first, target_region.h):
// the records
// in steps of eight, those of cells it takes all at once, the others record
// by record, a record it does not take field by field.
//
// `Kernel` gives all_taken(cells, count), whether it takes every one of
// cells[0, count), and render_taken(cells, records, out) for those.

#include <cstddef>

#include "decimal/value_cell.h"
#include "input/lanes/target_region.h"
#include "output/record_render.h"

namespace gradpack::record_steps {

GRADPACK_TARGETED_BEGIN

template <typename Kernel>
void render_records(const decimal::ValueCell* cells, std::size_t records, char* out) {
  constexpr std::size_t step = 8;
  while (records > 0) {
    const std::size_t now = records < step ? records : step;
    if (Kernel::all_taken(cells, now * cells_per_record)) [[likely]] {
      Kernel::render_taken(cells, now, out);
    } else {
      for (std::size_t record = 0; record < now; ++record) {
        const decimal::ValueCell* const record_cells = cells + record * cells_per_record;
        char* const record_out = out + record * record_width;
        if (Kernel::all_taken(record_cells, cells_per_record)) {
          Kernel::render_taken(record_cells, 1, record_out);
        } else {
          field_record_render.render(record_cells, 1, record_out);
        }
      }
    }
    cells += now * cells_per_record;
    out += now * record_width;
    records -= now;
  }
}

GRADPACK_TARGETED_END

}  // namespace gradpack::record_steps
