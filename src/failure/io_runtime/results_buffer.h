#pragma once

#include <cstddef>
#include <cstdint>

#include "failure/io_runtime/channel.h"

namespace gradpack {

// The pending records of the results channel.
//
// The writer asks for space, builds records in it and publishes each record
// once it is whole; only published bytes ever reach the file. A device, pipe
// or FIFO gets one write per record as it is published. A regular file gets
// large writes: its published records stay in the block until they are
// handed over, before the run next opens, reads or closes an input (the
// channels see to it), when the block is full, the channel is closed or the
// run ends; a failure hands them over, reporting a refused write, before its
// own diagnostic (hand_over_held_records). So records wait only while no
// input is read: within the output statements between two reads.
//
// Which published bytes the operating system already holds is known at
// every moment a signal can be answered: that account changes while the
// signals are held, and publishing is a single store. So the hand-over of a
// response never writes a record twice and never leaves one out.

// At most this much of completed records is lost when the run is killed by
// SIGKILL, which nothing can answer (and never a record completed before the
// run last read its input). Where the page cache takes a file's pages in
// large folios, a write's pages come in folios as large as its length and
// alignment allow: blocks of 1 MiB at any record boundary cost the file
// system about as little as 256 KiB blocks at aligned offsets, and a third
// less than 256 KiB at a record's offset.
inline constexpr std::size_t output_block_size = std::size_t{1} << 20;

// Room past a full block for the largest record being built.
inline constexpr std::size_t output_block_slack = 4096;

// Binds the output to the results channel just opened; pending bytes are
// forgotten.
void bind_channel_output(const Channel& results);

// Space for at least `bytes` more bytes (at most output_block_size) after the
// last published record, handing over the published ones first if needed.
char* output_space(std::size_t bytes);

// Marks every byte before `end` (inside the space last given) as whole records.
void publish_output(char* end);

// Whether each published record goes to the results channel by a write of
// its own at once (a device, pipe or FIFO), not with its block.
bool output_by_record();

// Reserves the blocks of the first `bytes` bytes of a regular results file,
// past its end and without changing its size (which stays what has been
// written), so that the file system allocates them at once rather than page
// by page as the blocks arrive. Nothing is reserved past the file-size limit
// (a file system may answer that with SIGXFSZ before any record is written);
// a refusal gives back whatever it did reserve, and the writes go on without.
// Called once, before the first record.
void reserve_output(std::uint64_t bytes);

// Gives back the blocks reserved past the results file's end; its size and
// bytes stay as they are. Every way the results file is closed passes here
// first (closing alone keeps them). Calling it again, from a signal that
// interrupts it or after it, changes nothing. Async-signal-safe: it calls
// only fstat and ftruncate.
void release_reserved_output();

// Hands every published record to the operating system, waiting for a pipe
// or FIFO to take it. A refused write ends the run with 38 and leaves only
// whole records in a regular file; a results file that could be opened for
// reading only ends it with 47. A reader of a pipe that has gone away ends the
// run by SIGPIPE, or with 38 where SIGPIPE is ignored.
void hand_over_output();

// The same for the end of a failed run or a signal response: reports
// nothing and never waits for a pipe or FIFO to take more; a device (a
// terminal) gets up to one second in all to take the rest of its record. Calling it again,
// from a signal that interrupts it or after it, writes nothing twice.
// Async-signal-safe: it calls only sigprocmask, write, pwrite, ftruncate,
// poll and clock_gettime, and reads the account, which no signal finds half
// changed. (The other calls here may wait or report, and belong to the
// writer alone.)
void hand_over_output_quietly();

}  // namespace gradpack
