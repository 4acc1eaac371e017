#pragma once

#include <signal.h>

namespace gradpack {

// Holds, for the life of the object, every signal that can be held except
// SIGXFSZ: the responses (which then find the results output accounted for)
// and every signal whose default action ends the process (which would cut a
// write short and tear a record). SIGXFSZ stays deliverable because its
// default action is how a file-size limit ends the run. Async-signal-safe.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // The mask that was in force before: for a wait that must stay open to
  // signals (ppoll).
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

// Holds the same signals from now to the end of the process: for a run that
// is complete, where a signal has nothing left to stop, and answering one
// while the process exits would list a stack that is being taken down.
void hold_signals_to_the_end();

}  // namespace gradpack
