#include "failure/reporting/signals_held.h"

namespace gradpack {

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigfillset(&held);
  sigdelset(&held, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace gradpack
