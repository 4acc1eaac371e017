/*
 * Keeps one set of signals and blocks it through the signal mask, either for a scope or for good.
 */
#include "failure/reporting/signals_held.h"

namespace gradpack {
namespace {

sigset_t with_a_response = [] {
  sigset_t none;
  sigemptyset(&none);
  return none;
}();

}  // namespace

void set_signals_with_a_response(const sigset_t& answered) { with_a_response = answered; }

SignalsHeld::SignalsHeld() { sigprocmask(SIG_BLOCK, &with_a_response, &previous_); }

// Putting the saved mask back, rather than unblocking the set, keeps signals held when scopes
// nest.
SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void hold_signals_to_the_end() { sigprocmask(SIG_BLOCK, &with_a_response, nullptr); }

}  // namespace gradpack
