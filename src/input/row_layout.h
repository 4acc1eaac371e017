#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decimal/value_cell.h"
#include "lanes/lane_steps.h"

namespace gradpack::scan {

// The places of the values in a row field of printed values,
// [sign]d.<digits>E<sign>dd between blanks, learned from one field. The row
// lines of a Hessian file almost all share one layout: a field of that
// layout is checked byte for byte in a few lane steps, and its values are
// read from their known places without being searched for, by the run's
// set of lane steps.
class RowLayout {
 public:
  // Assigns the first values of `field`, each as the cell decimal::to_cell
  // decides for it (as on every path that reads a Hessian value), and
  // returns true when the field has the learned layout for `count` values.
  // Otherwise returns false, having assigned only cells that the general
  // scanner assigns too. Only the
  // first `kept` values are converted and assigned; the others are checked
  // byte for byte and dropped. (A value of the layout has two exponent
  // digits, so it lies far inside the binary64 range: its conversion cannot
  // fail, and a dropped one needs none.)
  bool scan(std::string_view field, int count, decimal::ValueCell* targets, int kept) const {
    return lanes::lane_steps().scan_row(row_, field, count, targets, kept);
  }

  // The size of the fields the learned layout takes; 0 when none is learned.
  std::size_t field_size() const { return row_.size; }

  // Learns the layout of `field` when each of its first `count` tokens has
  // the printed shape and only blanks follow them; otherwise forgets the
  // layout it had.
  void learn(std::string_view field, int count);

  // parse_values for a row field that scan declined, into cells that start
  // as zeros (`count` at most 8), the first `kept` values assigned to
  // `targets`; the field's layout is then learned for the next. A value the
  // field leaves empty stays zero.
  void parse_declined(std::string_view field, int count, decimal::ValueCell* targets, int kept);

  // scan, and parse_declined when scan declines: the Hessian reader's two
  // steps, for the tests and benchmarks of a row at a time.
  void parse(std::string_view field, int count, decimal::ValueCell* targets, int kept) {
    if (!scan(field, count, targets, kept)) parse_declined(field, count, targets, kept);
  }

 private:
  lanes::LearnedRow row_;
};

}  // namespace gradpack::scan
