#pragma once

#include <string_view>

namespace gradpack::scan {

// The fast path for a text field of real values: takes the field only when
// each of the first `count` values is a plain decimal token between blanks,
// [sign]digits[.digits][E|e[sign]digits], and converts them exactly as the
// general scanner does. Returns false on anything else, leaving the call to
// the general scanner; the targets it has assigned by then hold the values
// the general scanner assigns them too.
bool scan_plain_reals(std::string_view field, int count, double* targets);

}  // namespace gradpack::scan
