/*
 * Alternates two ways of writing the same bytes: the set's step runs until it stops at a record,
 * which the field path writes before the step resumes.
 */
#include "output/record_render.h"

#include "output/cell_field.h"

namespace gradpack {
namespace {

void render_by_fields(const decimal::ValueCell* cells, std::size_t records, char* out) {
  for (std::size_t record = 0; record < records; ++record) {
    for (std::size_t field = 0; field < cells_per_record; ++field) {
      put_cell_field(*cells++, out);
      out += field_width;
    }
    *out++ = '\n';
  }
}

}  // namespace

void render_records(const lanes::LaneSteps& steps, const decimal::ValueCell* cells,
                    std::size_t records, char* out) {
  if (steps.render_records == nullptr) {
    render_by_fields(cells, records, out);
    return;
  }
  // The loop's own increment counts the record written by fields: of 5 records, a step returning 2
  // leaves record 2 to the fields and resumes at 3.
  for (std::size_t done = 0; done < records; ++done) {
    done += steps.render_records(cells + done * cells_per_record, records - done,
                                 cell_field_detail::exponent_texts.text, out + done * record_width);
    // Without this return, the fields would read and write one record past the end.
    if (done == records) return;
    render_by_fields(cells + done * cells_per_record, 1, out + done * record_width);
  }
}

}  // namespace gradpack
