#pragma once

#include <string_view>

#include "failure/full_name.h"

namespace gradpack {

inline constexpr int input_channel = 10;
inline constexpr int results_channel = 11;
// Shown in diagnostics for values taken from a text field; never opened.
inline constexpr int text_field_channel = -5;
inline constexpr std::string_view text_field_label = "Internal List-Directed Read";
// The label of a file whose full name could not be formed.
inline constexpr std::string_view unknown_file_label = "\"Unknown\"";

enum class Disposition {
  old,      // the file must exist; it is never written
  replace,  // the file is created, or emptied in place
};

struct Channel {
  int number = 0;
  bool open = false;
  int fd = -1;
  bool read_only = false;     // the file could be opened for reading only
  bool regular_file = false;  // a device or FIFO is written record by record
  FullName full_name{};
  std::string_view name() const { return full_name.view(); }
};

// Opens `name` on `number` (10 or 11); every failure ends the run.
void open_channel(int number, std::string_view name, Disposition disposition);

// Hands over what is pending, closes the file and frees the channel; a
// refused close ends the run with 28.
void close_channel(int number);

// The entry of an open channel.
const Channel& channel(int number);

// What the end of a failed run found when it closed the open channels.
struct ChannelRelease {
  bool closed_all = true;
  int channel = 0;         // the channel whose close was refused
  std::string_view label;  // its file label
  int error_code = 0;
};

// For the end of a failed run: hands over the completed results records,
// then closes every open channel. Safe to call again, from a signal that
// interrupts it or after it. Async-signal-safe.
ChannelRelease release_open_channels();

}  // namespace gradpack
