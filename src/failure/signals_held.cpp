/*
 * Blocks the calling thread's blockable signals, except SIGXFSZ, from construction until
 * destruction restores the earlier mask.
 */
#include "failure/signals_held.h"

namespace gradpack {

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigfillset(&held);
  sigdelset(&held, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace gradpack
