#pragma once

#include <signal.h>

namespace gradpack {

// Holds, for the life of the object, every signal that can be held: every
// signal with a response (which then finds the results output accounted
// for) and every other one whose default action would cut a write short.
// SIGXFSZ too: a write that meets a file-size limit then returns EFBIG with
// SIGXFSZ pending, the file is cut back to whole records, and leaving the
// scope delivers SIGXFSZ to its response. Async-signal-safe.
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
