#pragma once

#include <cstddef>
#include <string_view>

namespace gradpack::scan {

// The fast path for a text field of real values: takes the field only when
// each of the first `count` values is a plain decimal token between blanks,
// [sign]digits[.digits][E|e[sign]digits] of at most 63 bytes, and converts
// them exactly as the general scanner does: by one exact multiplication or
// division when the mantissa and the power of ten are exact in binary64, by
// a 128-bit product when that settles the rounding, otherwise by the
// standard correctly rounded conversion. Returns false on
// anything else (and on processors without SSSE3), leaving the call to the
// general scanner; the targets it has assigned by then hold the values the
// general scanner assigns them too.
bool scan_plain_reals(std::string_view field, int count, double* targets);

// The same, but a token of another form that is a number token alone (no
// separator, repeat, pair, quote or truth value in it) is read by the full
// value syntax in its place, and the fast path goes on after it. Returns the
// number of targets assigned, in order; when fewer than `count`,
// `stopped_at` is the byte where the general scanner takes over (the field's
// start when it takes the whole field).
int scan_reals_ahead(std::string_view field, int count, double* targets, std::size_t& stopped_at);

}  // namespace gradpack::scan
