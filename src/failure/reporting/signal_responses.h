#pragma once

#include <cstddef>

namespace gradpack {

// The size of the stack the signal handler runs on.
inline constexpr std::size_t signal_stack_size = 81920;

// Installs the responses to SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGILL
// and SIGFPE, on an alternate stack; prepares the call-stack listing first.
// SIGINT and SIGQUIT stay ignored when they were ignored at start.
void install_signal_responses();

}  // namespace gradpack
