#pragma once

#include "output/results_layout.h"

namespace gradpack {

using results_layout::field_width;

// Writes the 20-character field of `value` to `field`: " 0.dddddddddddD+ee"
// style, the 12 digits correctly rounded from the exact binary value, ties to
// even. Depends on the value's bits alone, never on a floating-point mode.
void render_real(double value, char* field);

// The same field with the 12 digits always taken from exact multiword
// arithmetic, never from the fast path; slow, for checking render_real.
void render_real_exact(double value, char* field);

}  // namespace gradpack
