#pragma once

#include <string_view>

namespace gradpack {

// Writes all of `text` to `fd`, continuing partial writes and repeating
// interrupted ones. False, with errno set, when the system refuses the rest;
// the endings of a run ignore that, having nothing left to report it on.
// Async-signal-safe.
bool write_fully(int fd, std::string_view text);

}  // namespace gradpack
