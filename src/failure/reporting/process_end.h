#pragma once

namespace gradpack {

// Ends the process with `status` at once: no destructors, no exit handlers.
// A harness that runs many runs in one process (the fuzz build) links its
// own definition, so that a failing input can return to it; the product
// always ends the process here.
[[noreturn]] void end_process(int status);

}  // namespace gradpack
