#pragma once

#include <string_view>

#include "failure/io_runtime/full_name.h"

namespace gradpack {

inline constexpr int input_channel = 10;
inline constexpr int results_channel = 11;
// Shown in diagnostics for values taken from a text field; never opened.
inline constexpr int text_field_channel = -5;
inline constexpr std::string_view text_field_label = "Internal List-Directed Read";
// The label of a file whose full name could not be formed.
inline constexpr std::string_view unknown_file_label = "\"Unknown\"";

// The entry of one channel: the file it has open and how it is written.
struct Channel {
  int number = 0;
  bool open = false;
  int fd = -1;
  bool read_only = false;      // the file could be opened for reading only
  bool regular_file = false;   // a device, pipe or FIFO is written record by record
  bool device = false;         // a terminal or other device: an ending waits for it briefly
  bool holds_results = false;  // written through the results buffer, handed over at the close
  FullName full_name{};
  std::string_view name() const { return full_name.view(); }
};

}  // namespace gradpack
