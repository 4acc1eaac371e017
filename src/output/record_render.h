#pragma once

// Whole records of three cell fields (the Hessian's stream): each record's
// 61 bytes, its three fields and its line feed, from three consecutive
// cells, as put_cell_field gives them field by field. The records of
// decimal cells and zeros are built whole by the record render of the set
// of lane steps the run takes, where it has one (lanes/lane_steps.h); the
// others field by field.

#include <cstddef>

#include "decimal/value_cell.h"
#include "lanes/lane_steps.h"
#include "output/results_layout.h"

namespace gradpack {

inline constexpr std::size_t cells_per_record = results_layout::values_per_record;
inline constexpr std::size_t record_width = results_layout::record_bytes(cells_per_record);
// A render may write this many bytes past the last record (scratch that a
// later record or nothing overwrites; the results block has room for it).
inline constexpr std::size_t record_render_overrun =
    lanes::record_shape::built_width - lanes::record_shape::record_width;

static_assert(lanes::record_shape::cells == cells_per_record &&
                  lanes::record_shape::lead_width == results_layout::field_lead_width &&
                  lanes::record_shape::digits == results_layout::field_digits &&
                  lanes::record_shape::exponent_width == results_layout::field_exponent_width &&
                  lanes::record_shape::record_width == record_width,
              "the record the sets build is the results file's record");

// Writes the records of cells[0, 3 * records) to out[0, 61 * records) by
// `steps`' record render where it takes them, field by field otherwise; the
// record_render_overrun bytes after the last are scratch.
void render_records(const lanes::LaneSteps& steps, const decimal::ValueCell* cells,
                    std::size_t records, char* out);

// The same by the set the run takes.
inline void render_records(const decimal::ValueCell* cells, std::size_t records, char* out) {
  render_records(lanes::lane_steps(), cells, records, out);
}

}  // namespace gradpack
