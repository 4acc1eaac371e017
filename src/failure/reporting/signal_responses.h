#pragma once

#include <cstddef>

namespace gradpack {

// The size of the stack the signal handler runs on.
inline constexpr std::size_t signal_stack_size = 81920;

// Installs one handler, on an alternate stack, for every signal whose policy
// answers it as it stands at start (signal_policy.h, AtStart): SIGINT,
// SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGILL and SIGFPE with their own rules
// (SIGINT and SIGQUIT stay ignored when they were ignored at start), and
// every other signal whose default action ends the process when it is at
// that default. What a signal meets while a response is entered is its
// row's WhileEntering.
// Prepares the call-stack listing first. Every signal that may get a
// response is held from the start of the call to its end, so a signal that
// comes meanwhile is answered once every response is in place.
void install_signal_responses();

}  // namespace gradpack
