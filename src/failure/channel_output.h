#pragma once

#include <cstddef>

namespace gradpack {

// The pending records of the results channel.
//
// The writer asks for space, builds records in it and publishes each record
// once it is whole; only published bytes ever reach the file. Published
// records are handed to the operating system in large writes for a regular
// file, and one write per record for a device or FIFO.

inline constexpr std::size_t output_block_size = std::size_t{1} << 20;

// Space for at least `bytes` more bytes (at most output_block_size) after the
// last published record, handing over the published ones first if needed.
char* output_space(std::size_t bytes);

// Marks every byte before `end` (inside the space last given) as whole records.
void publish_output(char* end);

// Hands every published record to the operating system. A refused write ends
// the run with 38 and leaves only whole records in a regular file; a results
// file that could be opened for reading only ends it with 47.
void hand_over_output();

// The same for the end of a failed run or a signal response: reports
// nothing. Async-signal-safe.
void hand_over_output_quietly();

// Forgets any pending bytes; called when the results channel is opened.
void reset_channel_output();

}  // namespace gradpack
