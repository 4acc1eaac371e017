#include "output/record_render.h"

#include <cstring>
#include <iterator>

#include "input/lane_steps.h"
#include "output/cell_field.h"

namespace gradpack {
namespace {

bool runs_everywhere() { return true; }

void render_by_fields(const decimal::ValueCell* cells, std::size_t records, char* out) {
  for (std::size_t record = 0; record < records; ++record) {
    for (std::size_t field = 0; field < cells_per_record; ++field) {
      put_cell_field(*cells++, out);
      out += field_width;
    }
    *out++ = '\n';
  }
}

// Narrowest first: each runs wherever a later one does.
const RecordRender* const every_render[] = {
    &field_record_render,
#if defined(__x86_64__)
    &avx2_record_render,
    &avx512vbmi_record_render,
#endif
};

const RecordRender& choose() {
  // A build forced to one set of lane steps renders with that set's render,
  // field by field for the sets that have none of their own.
  if (const char* forced = scan::forced_lane_set()) {
    for (const RecordRender* render : every_render) {
      if (std::strcmp(render->name, forced) == 0 && render->runs_here()) return *render;
    }
    return field_record_render;
  }
  for (auto render = std::rbegin(every_render); render != std::rend(every_render); ++render) {
    if ((*render)->runs_here()) return **render;
  }
  return field_record_render;
}

}  // namespace

const RecordRender field_record_render = {"fields", runs_everywhere, nullptr};

void render_records(const RecordRender& render, const decimal::ValueCell* cells,
                    std::size_t records, char* out) {
  if (render.render_taken == nullptr) {
    render_by_fields(cells, records, out);
    return;
  }
  for (std::size_t done = 0; done < records; ++done) {
    done += render.render_taken(cells + done * cells_per_record, records - done,
                                out + done * record_width);
    if (done == records) return;
    render_by_fields(cells + done * cells_per_record, 1, out + done * record_width);
  }
}

std::span<const RecordRender* const> built_record_renders() { return every_render; }

namespace {

const RecordRender*& taken_render() {
  static const RecordRender* taken = &choose();
  return taken;
}

}  // namespace

const RecordRender& chosen_record_render() { return *taken_render(); }

void take_record_render(const RecordRender& render) { taken_render() = &render; }

}  // namespace gradpack
