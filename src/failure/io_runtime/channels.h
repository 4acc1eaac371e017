#pragma once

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
void open_channel(int number, std::string_view name, Disposition disposition);

// Hands over what is pending, closes the file and frees the channel; a
// refused close ends the run with 28.
void close_channel(int number);

// The entry of an open channel.
const Channel& channel(int number);

}  // namespace gradpack
