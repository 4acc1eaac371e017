#pragma once

#include <cstddef>
#include <string_view>

namespace gradpack {

inline constexpr std::size_t max_full_name_length = 4096;

// The name a channel gives the operating system and its diagnostics.
struct FullName {
  char text[max_full_name_length + 1];
  std::size_t length;
  std::string_view view() const { return {text, length}; }
};

enum class FullNameOutcome { formed, blank, too_long };

// Forms the full name of `name`: surrounding blanks (and trailing NULs) are
// dropped, a leading "~/" takes HOME in place of "~", and a name that is
// then relative (a relative HOME included) is put after the working
// directory and one "/".
FullNameOutcome form_full_name(std::string_view name, FullName& out);

}  // namespace gradpack
