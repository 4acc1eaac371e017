#pragma once

#include <cstdint>
#include <string_view>

#include "decimal/value_cell.h"
#include "input/record_reader.h"

namespace gradpack {

// The value scanner: fills `count` targets in order from list-directed text.
// A target that receives no value (an empty value, a slash) keeps what it held.
// Every refusal ends the run: 24 when the text runs out, 59 for a syntax
// error, 64 for a value that cannot be converted.

// Values from the records of an input channel, starting with its next record.
void read_values(RecordReader& input, int count, double* targets);
void read_values(RecordReader& input, int count, std::int32_t* targets);

// Values from one text field held in memory (channel -5 in diagnostics). The
// end of the field reads as blanks, so a field and the same field without its
// trailing blanks give the same result.
void parse_values(std::string_view field, int count, double* targets);
void parse_values(std::string_view field, int count, std::int32_t* targets);
// Reals as value cells, each the cell decimal::to_cell decides for its token.
void parse_values(std::string_view field, int count, decimal::ValueCell* targets);

// Compares two texts as blank-padded fixed-length fields.
bool equals_padded(std::string_view a, std::string_view b);

}  // namespace gradpack
