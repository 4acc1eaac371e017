#pragma once

#include <cstddef>

namespace gradpack {

// The size of the stack the signal handler runs on.
inline constexpr std::size_t signal_stack_size = 81920;

// Installs one handler, on an alternate stack, for every signal whose row of
// the signal policy (signal_policy.h) answers it as the run finds it at
// start, indexing the rows by signal number first. Prepares the call-stack
// listing. Every signal that may get a response is held from the start of
// the call to its end, so a signal that comes meanwhile is answered once
// every response is in place.
void install_signal_responses();

}  // namespace gradpack
