#pragma once

#include <string_view>

namespace gradpack {

// The one thing failure reporting asks of the I/O runtime above it: every way
// out of a failed run (fail_run, each signal response) calls it first,
// before anything that can wait, the way a terminator calls the I/O layer's
// flush on crash. The I/O runtime defines it (it lives with the channels).

// What the release found.
struct ChannelRelease {
  bool closed_all = true;
  int channel = 0;         // the channel whose close was refused
  std::string_view label;  // its file label
  int error_code = 0;
};

// Hands over the completed results records, then closes every open channel.
// Safe to call again, from a signal that interrupts it or after it; never
// waits for a pipe or FIFO to take more. Async-signal-safe.
ChannelRelease release_open_channels();

}  // namespace gradpack
