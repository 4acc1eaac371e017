#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "failure/reporting/failure_numbers.h"

namespace gradpack {

// Which signals a row covers.
enum class Covers {
  one_signal,       // the row's `signal`
  real_time_range,  // SIGRTMIN to SIGRTMAX, whose bounds the C library knows at run time
};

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
  // That ending has failed: the row's diagnostic and its number as the exit
  // status, at once.
  late_fault_reported,
};

// What the signal meets while a response is being entered, until that
// response has marked the run busy.
enum class WhileEntering {
  // Held, by every response and its own: of two signals close together the
  // first response is the one that runs, and the second is then taken in
  // and answered as WhenBusy says.
  held,
  // Never held, not even by its own response: a fault inside the response
  // to a fault must reach the handler again.
  reaches_the_handler,
};

// The diagnostic of a signal that writes none: it ends the run by itself.
inline constexpr std::optional<FailureNumber> no_diagnostic = std::nullopt;

// The whole policy of one signal, or of the real-time range.
struct SignalPolicy {
  int signal = 0;  // for Covers::one_signal
  Covers covers = Covers::one_signal;
  std::optional<FailureNumber> number;  // the diagnostic's failure number, or no_diagnostic
  std::string_view label = {};          // fills the message's "%s"; empty: none
  Ending ending;
  AtStart at_start;
  WhenBusy when_busy;
  WhileEntering while_entering = WhileEntering::held;
};

// The rows of the policy table, in its order: every signal whose default
// action ends the process, and the real-time range.
std::span<const SignalPolicy> signal_policies();

// Gives every signal number the row that covers it, the first in the table's
// order, the real-time range taken from the C library's bounds now. Called
// once, by the installation of the responses, before any can run.
void index_signal_policies();

// The row that index_signal_policies gave `signal_number`, or nullptr for a
// signal that never has a response (its default action does not end the
// process, or it cannot be answered: SIGKILL, SIGSTOP and the two that the C
// library reserves) and before the index is made. One read of an array:
// async-signal-safe.
const SignalPolicy* policy_of(int signal_number);

}  // namespace gradpack
