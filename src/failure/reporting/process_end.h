#pragma once

namespace gradpack {

// Ends the process with `status` at once: no destructors, no exit handlers.
// The fuzz build links its own definition so that a failing input can return
// to the fuzzer; the product always ends the process here.
[[noreturn]] void end_process(int status);

}  // namespace gradpack
