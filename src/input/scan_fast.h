#pragma once

#include <cstddef>
#include <string_view>

#include "input/real_token.h"
#include "lanes/lane_steps.h"

namespace gradpack::scan {

// The fast path for a text field of real values: splits the field at blanks
// and reads each of the first `count` tokens by the one reading of a real
// token (real_token.h), the printed shape in the run's lane steps and any other
// number token by the full value syntax in its place, so that a token the
// fast end declines falls back alone. It stops at a token that is refused,
// or in which another item begins (a separator, a repeat, a pair, a quote or
// a truth value), at a token of 64 bytes or more, at the field's end, and on
// fields of more than 1024 bytes. Returns the number of targets assigned, in
// order, each the value the general scanner assigns it; when fewer than
// `count`, `stopped_at` is the byte from which the general scanner goes on
// (the field's start when it takes the whole field).
inline int scan_reals_ahead(std::string_view field, int count, double* targets,
                            std::size_t& stopped_at) {
  return lanes::lane_steps().scan_reals_ahead(field, count, targets, stopped_at,
                                              reads_alone_by_full_rules);
}

}  // namespace gradpack::scan
