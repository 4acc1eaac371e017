#pragma once

#include <cstdint>

#include "failure/reporting/text_buffer.h"

namespace gradpack {

// Frames that belong to the failure-reporting code when fail_run lists the
// stack: the listing routine's caller chain up to fail_run's caller.
inline constexpr int frames_of_failure_reporting = 2;

// Loads and warms up whatever the unwinder and the symbol look-up need, so that
// a listing made later allocates nothing and takes no lock. Called once at start.
void prepare_stack_listing();

// Appends the listing header and one row per active frame, leaving out the
// listing code itself and the `skipped` frames above it. Async-signal-safe
// once prepared.
[[gnu::noinline]] void append_stack_listing(TextBuffer& out, int skipped);

// Appends the listing of a signal: from the frame of the interrupted code
// address outward, leaving out the handler and the signal trampoline.
// Async-signal-safe once prepared.
void append_stack_listing_from(TextBuffer& out, std::uintptr_t interrupted_pc);

}  // namespace gradpack
