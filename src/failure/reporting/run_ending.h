#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "failure/reporting/signal_policy.h"

namespace gradpack {

// The one way out of a run that fails, for fail_run and every signal
// response alike.
//
// From the moment an ending begins the run is busy: a signal that comes
// then is ignored (its policy says so), so the first ending runs to its end,
// except a fault of the program itself, which is never ignored.

struct RunEnding {
  std::optional<FailureNumber> number;  // the diagnostic's failure number, or none
  int channel = 0;                      // fills the message's "%d"
  std::string_view label;               // fills its "%s"
  std::string_view os_error_text;       // the OS error line before it; empty: none
  std::uintptr_t listing_from = 0;      // the code address the listing begins at
  Ending ending = Ending::exit_number;
  int signal = 0;  // the signal that ends the process, for Ending::by_itself
  // The text of an error code, for the OS error line of a close failure;
  // nullptr where it cannot be had safely (inside a signal handler).
  const char* (*describe_error)(int error_code) = nullptr;
};

// Whether an ending has begun. Async-signal-safe.
bool run_is_ending();

// Marks the run busy: called at the first step of every ending, before
// anything that a signal could cut short. Async-signal-safe.
void begin_ending();

// Hands the completed records over and closes every channel (before
// anything that can wait: standard error may be a pipe nobody reads), then
// writes the OS error line in a write of its own, the diagnostic line and
// the call-stack listing together in the next one, and ends as `ending`
// says. A refused close adds its own
// diagnostic and ends with 28. Async-signal-safe when describe_error is
// nullptr and the listing was prepared at start.
[[noreturn]] void end_run(const RunEnding& ending);

// A fault whose policy is WhenBusy::late_fault_reported (SIGSEGV) while an
// ending is under way: that ending has failed. The completed records are
// handed over (the first ending may not have got that far), then the
// policy's diagnostic (174) with its listing, and its number as the exit
// status. A fault inside the first ending's listing (its walk met a broken
// stack) ends that listing there instead: the first report goes out with the
// rows completed, then the policy's line unless that report is its own.
// Async-signal-safe.
[[noreturn]] void end_run_after_late_fault(const SignalPolicy& fault, std::uintptr_t listing_from);

// Gives `signal_number` its default action back. Async-signal-safe.
void restore_default_action(int signal_number);

}  // namespace gradpack
