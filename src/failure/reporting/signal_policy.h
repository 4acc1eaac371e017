#pragma once

#include <optional>
#include <string_view>

#include "failure/reporting/failure_numbers.h"

namespace gradpack {

// How a run that has begun to end finally ends.
enum class Ending {
  exit_one,     // exit status 1
  abort,        // ended by SIGABRT, default action
  exit_number,  // exit status = the failure number
  by_itself,    // ended by the signal itself, default action
};

// Which disposition found at start the response takes the place of.
enum class AtStart {
  always_answered,           // whatever was there
  answered_unless_ignored,   // an ignored signal stays ignored
  answered_only_if_default,  // an ignored or handled one is left as it was
};

// What the signal does when it comes while the run is already ending.
enum class WhenBusy {
  ignored,
  // Sent by the kernel for a fault of the program itself: ignoring it would
  // run the faulting instruction again forever, so the default action comes
  // back and the fault, repeated, ends the process. Sent from outside:
  // ignored.
  fault_ends_the_run,
  // The 174 diagnostic and exit status 174, at once.
  late_segmentation_fault,
};

// The diagnostic of a signal that writes none: it ends the run by itself.
inline constexpr std::optional<FailureNumber> no_diagnostic = std::nullopt;

// The whole policy of one signal, or of the real-time range.
struct SignalPolicy {
  int signal;                           // 0 in the row of the real-time range
  std::optional<FailureNumber> number;  // the diagnostic's failure number, or no_diagnostic
  std::string_view label;               // fills the message's "%s"
  Ending ending;
  AtStart at_start;
  WhenBusy when_busy;
};

// The policy of `signal_number`, or nullptr for a signal that never has a
// response (its default action does not end the process, or it cannot be
// answered: SIGKILL, SIGSTOP and the two that the C library reserves).
// Async-signal-safe.
const SignalPolicy* policy_of(int signal_number);

}  // namespace gradpack
