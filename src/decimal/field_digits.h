#pragma once

// The significant digits a results field shows. Decimal cells keep this
// many, the renderer rounds to this many, and the 12-digit and 17-digit
// rules of cell_rules.h are stated for it; the field's layout derives from it.

namespace gradpack::decimal {

inline constexpr int field_digits = 12;
// The digits are kept and written in groups of three.
inline constexpr int group_digits = 3;
inline constexpr int digit_groups = field_digits / group_digits;
static_assert(digit_groups * group_digits == field_digits,
              "the field's digits split into whole groups of three");

}  // namespace gradpack::decimal
