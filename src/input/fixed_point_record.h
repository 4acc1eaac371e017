#pragma once

#include <cstddef>

#include "decimal/value_cell.h"
#include "input/record_reader.h"

namespace gradpack {

// A record that holds one fixed-point number and nothing else, as gradient
// files print their components: blanks, an optional sign, digits, a period,
// digits, blanks (at most 19 digits in all). Such a record read as a list of
// one value gives that number's value, and so does this reading.
class FixedPointRecords {
 public:
  // Takes the next record and assigns its value, and the value's cell (its
  // own digits where they render so), when the record has that shape and
  // the buffer already holds it whole; otherwise takes nothing and returns
  // false, for the value scanner to read the record.
  bool take(RecordReader& input, double& value, decimal::ValueCell& cell);

 private:
  // The length of the record last taken and where its period stood: the
  // next is expected to have them.
  std::size_t length_ = 0;
  std::size_t period_ = 0;
};

}  // namespace gradpack
