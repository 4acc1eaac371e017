#pragma once

namespace gradpack {

// Installs the responses to SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGILL
// and SIGFPE, on an alternate stack; prepares the call-stack listing first.
void install_signal_responses();

}  // namespace gradpack
