/*
 * Gives arguments as views into argv, or as blank-padded fields with no terminating zero.
 */
#include "input/arguments.h"

#include <cstring>

namespace gradpack {

std::string_view argument(int argc, char* const* argv, int n) {
  if (n < 1 || n >= argc || argv[n] == nullptr) return {};
  return argv[n];
}

void capture_argument(int argc, char* const* argv, int n, char* field, std::size_t width) {
  std::string_view text = argument(argc, argv, n);
  std::size_t copied = text.size() < width ? text.size() : width;
  // A missing argument's view holds a null pointer, which memcpy must not get.
  if (copied > 0) std::memcpy(field, text.data(), copied);
  std::memset(field + copied, ' ', width - copied);
}

}  // namespace gradpack
