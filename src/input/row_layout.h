#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decimal/value_cell.h"
#include "input/lane_steps.h"

namespace gradpack::scan {

// The places of the values in a row field of printed values,
// [sign]d.<digits>E<sign>dd between blanks, learned from one field. The row
// lines of a Hessian file almost all share one layout: a field of that
// layout is checked byte for byte in a few lane steps, and its values are
// read from their known places without being searched for. Each call may
// name the set of lane steps it takes; the run's own by default.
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
  bool scan(std::string_view field, int count, decimal::ValueCell* targets, int kept,
            const LaneSteps& steps = chosen_lane_steps()) const {
    return steps.scan_row(*this, field, count, targets, kept);
  }

  // The size of the fields the learned layout takes; 0 when none is learned.
  std::size_t field_size() const { return size_; }

  // Learns the layout of `field` when each of its first `count` tokens has
  // the printed shape and only blanks follow them; otherwise forgets the
  // layout it had.
  void learn(std::string_view field, int count, const LaneSteps& steps = chosen_lane_steps());

  // parse_values for a row field into cells that start as zeros (`count` at
  // most 8), the first `kept` values assigned: by the learned layout when the
  // field has it, otherwise by parse_values, the field's layout then learned
  // for the next. A value the field leaves empty stays zero.
  void parse(std::string_view field, int count, decimal::ValueCell* targets, int kept,
             const LaneSteps& steps = chosen_lane_steps());

 private:
  static constexpr std::size_t largest_field = 256;
  static constexpr int most_values = 8;

  template <typename Lanes>
  friend struct RowLayoutSteps;

  struct Value {
    std::uint16_t digits_at;  // the digit before the period
    std::uint16_t sign_at;    // a place that holds '-' when the value is negative
    int length;               // from the first digit to the token's end
  };

  std::size_t size_ = 0;  // 0 until a layout is learned
  int count_ = 0;
  Value values_[most_values] = {};
  // For each byte of the field, the classes of bytes it may hold (one bit
  // each: digit, period, exponent letter, sign, blank).
  alignas(16) unsigned char accepted_[largest_field] = {};
};

}  // namespace gradpack::scan
