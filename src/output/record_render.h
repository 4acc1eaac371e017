#pragma once

// Whole records of three cell fields (the Hessian's stream): each record's
// 61 bytes, its three fields and its line feed, from three consecutive
// cells. The records of decimal cells and zeros by a render of the
// processor's instruction set where it has one, any other record field by
// field, each giving the bytes that put_cell_field gives; the run takes the
// widest render this processor has.

#include <cstddef>
#include <span>

#include "decimal/value_cell.h"
#include "output/results_layout.h"

namespace gradpack {

inline constexpr std::size_t cells_per_record = results_layout::values_per_record;
inline constexpr std::size_t record_width = results_layout::record_bytes(cells_per_record);
// A render may write this many bytes past the last record (scratch that a
// later record or nothing overwrites; the results block has room for it).
inline constexpr std::size_t record_render_overrun = 64 - record_width;

struct RecordRender {
  const char* name;  // "fields", "avx2", "avx512vbmi"
  // Whether this processor has the instructions of the render.
  bool (*runs_here)();
  // Writes the records of cells[0, 3 * records) to out[0, 61 * records)
  // from the first up to the first that holds a cell it leaves to the
  // fields (a binary cell), and returns how many; the 3 bytes after the
  // last are scratch. Null: every record field by field.
  std::size_t (*render_taken)(const decimal::ValueCell* cells, std::size_t records, char* out);
};

// Writes the records of cells[0, 3 * records) to out[0, 61 * records), by
// `render` where it takes them, field by field otherwise; the 3 bytes after
// the last are scratch.
void render_records(const RecordRender& render, const decimal::ValueCell* cells,
                    std::size_t records, char* out);

// Field by field, on every processor.
extern const RecordRender field_record_render;
#if defined(__x86_64__)
extern const RecordRender avx2_record_render;
extern const RecordRender avx512vbmi_record_render;
#endif

// Every render this build has, the field-by-field one first.
std::span<const RecordRender* const> built_record_renders();

// The render the run takes: the widest this processor runs, or the forced
// set's where the build forces one.
const RecordRender& chosen_record_render();

// Makes `render` (one this processor runs) the one later records take: for
// the benchmarks of the output pass by set; a run never calls it.
void take_record_render(const RecordRender& render);

}  // namespace gradpack
