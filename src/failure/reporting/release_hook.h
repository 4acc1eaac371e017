#pragma once

#include <string_view>

namespace gradpack {

// The two things failure reporting asks of the I/O runtime above it: every
// way out of a failed run (fail_run, each signal response) releases the
// channels first, before anything that can wait, the way a terminator calls
// the I/O layer's flush on crash; fail_run hands over the held records before
// even that. The I/O runtime defines both (they live with the channels and
// the results block).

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

// Hands the completed records that a regular results file holds in its block
// to the operating system, as the writer does, reporting a refused write:
// it ends the run with that write's own failure (38 with the OS error line,
// or 47), as it would have ended at the record, in place of the failure
// about to be reported. That report is a call of fail_run, made from inside
// the fail_run that called this: the refused records are dropped first, so
// the nested call's hand-over finds nothing and returns. Returns when there
// is nothing to refuse. Never waits: a stream holds no records.
void hand_over_held_records();

}  // namespace gradpack
