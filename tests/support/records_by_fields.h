#pragma once

// Whole records of value cells written field by field, three to a record:
// the reference that the record renders of the sets are held to.

#include <cstddef>
#include <string>
#include <vector>

#include "decimal/value_cell.h"
#include "output/cell_field.h"
#include "output/record_render.h"

namespace gradpack {

inline std::string records_by_fields(const std::vector<decimal::ValueCell>& cells) {
  std::string out;
  char field[field_width];
  for (std::size_t i = 0; i < cells.size(); ++i) {
    put_cell_field(cells[i], field);
    out.append(field, field_width);
    if (i % cells_per_record == cells_per_record - 1) out += '\n';
  }
  return out;
}

}  // namespace gradpack
