#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "failure/io_runtime/channel.h"

namespace gradpack {

enum class Disposition {
  old,      // the file must exist; it is never written
  replace,  // the results file: created, or emptied in place, and written
            // through the results buffer
};

// Opens `name` on `number` (10 or 11); every failure ends the run. `old` is
// the plain open; `replace` is the results channel's own, which also binds
// the results buffer to the file.
//
// The open, every read and the close of an input first hand the completed
// results records to the operating system (a refused write ends the run with
// its own failure there): no completed record waits in the program while the
// run waits on an input.
void open_channel(int number, std::string_view name, Disposition disposition);

// One read(2) from the file open on input channel `number`, repeated when a
// signal interrupts it: the bytes read, 0 at its end, -1 with errno set.
ssize_t read_channel(int number, void* into, std::size_t size);

// Hands over what is pending, closes the file and frees the channel; a
// refused close ends the run with 28.
void close_channel(int number);

// The entry of an open channel.
const Channel& channel(int number);

}  // namespace gradpack
