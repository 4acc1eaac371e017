#pragma once

#include <signal.h>

namespace gradpack {

// Sets the signals that SignalsHeld and hold_signals_to_the_end hold: those
// that have a response. The installation of the responses calls it while
// every one of them is held, so no response finds it half set; before that
// call nothing is held. A signal without a response keeps its own action
// during a write: SIGTTOU stops a background run that writes its terminal
// under `stty tostop`, as it stops any other program.
void set_signals_with_a_response(const sigset_t& answered);

// Holds, for the life of the object, every signal that has a response, which
// then finds the results output accounted for. SIGXFSZ among them (when it
// has its response): a write that meets a file-size limit then returns EFBIG
// with SIGXFSZ pending, the file is cut back to whole records, and leaving
// the scope delivers SIGXFSZ to its response. Async-signal-safe.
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
