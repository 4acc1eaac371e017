#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decimal/value_cell.h"
#include "input/record_reader.h"

namespace gradpack::scan {

// The general value scanner, every rule included: fills `count` targets in
// order from one text field, or from the records of an input channel
// starting with its next record. Failures end the run.
void scan_field(std::string_view field, int count, std::int32_t* targets);
// Reals as the cells a Hessian keeps (decimal::to_cell).
void scan_field(std::string_view field, int count, decimal::ValueCell* targets);
// scan_field from byte `position` of the field on, the first `done` targets
// each assigned a value already: where the fast path hands a field over.
void scan_field_from(std::string_view field, std::size_t position, int done, int count,
                     double* targets);
void scan_channel(RecordReader& input, int count, double* targets);
void scan_channel(RecordReader& input, int count, std::int32_t* targets);

}  // namespace gradpack::scan
