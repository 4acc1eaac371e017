#include "failure/reporting/signals_held.h"

namespace gradpack {
namespace {

sigset_t held_signals() {
  sigset_t held;
  sigfillset(&held);
  return held;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  const sigset_t held = held_signals();
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void hold_signals_to_the_end() {
  const sigset_t held = held_signals();
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

}  // namespace gradpack
