#pragma once

#include <cstddef>
#include <string_view>

namespace gradpack {

// Argument n (1 = the first after the program name); empty when there are
// fewer arguments.
std::string_view argument(int argc, char* const* argv, int n);

// Argument n copied into a field of `width` bytes: cut to `width`, padded
// with blanks; all blanks when the argument is missing.
void capture_argument(int argc, char* const* argv, int n, char* field, std::size_t width);

}  // namespace gradpack
