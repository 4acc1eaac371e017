#pragma once

#include <cstdint>

#include "failure/reporting/text_buffer.h"

namespace gradpack {

// Loads and warms up whatever the unwinder and the symbol look-up need, so that
// a listing made later allocates nothing and takes no lock. Called once at start.
void prepare_stack_listing();

// Appends the listing header and one row per active frame, from the frame
// whose code address is `first_pc` outward: for a failure, the address that
// fail_run returns to; for a signal, the interrupted code. Only that row
// when no active frame is at `first_pc`. Async-signal-safe once prepared.
void append_stack_listing_from(TextBuffer& out, std::uintptr_t first_pc);

}  // namespace gradpack
