#include "failure/reporting/signal_policy.h"

#include <signal.h>

#include "failure/reporting/failure_numbers.h"

namespace gradpack {
namespace {

// A signal without a diagnostic of its own, answered only where it is at its
// default action: the response hands the completed records over and the
// signal then ends the run by itself, so a caller sees the same ending as
// without the response.
constexpr SignalPolicy ends_by_itself(int signal, WhenBusy when_busy = WhenBusy::ignored) {
  return {.signal = signal,
          .number = no_diagnostic,
          .ending = Ending::by_itself,
          .at_start = AtStart::answered_only_if_default,
          .when_busy = when_busy};
}

constexpr SignalPolicy real_time_range() {
  SignalPolicy row = ends_by_itself(0);
  row.covers = Covers::real_time_range;
  return row;
}

// A signal with a diagnostic of its own and no label.
constexpr SignalPolicy reported(int signal, FailureNumber number, Ending ending, AtStart at_start,
                                WhenBusy when_busy) {
  return {.signal = signal,
          .number = number,
          .ending = ending,
          .at_start = at_start,
          .when_busy = when_busy};
}

// Every signal whose default action ends the process has a row. SIGFPE has
// no failure number of its own: the program's arithmetic cannot raise it,
// and a status the caller does not know would mislead it.
constexpr SignalPolicy policies[] = {
    reported(SIGINT, failure_number::interrupted, Ending::exit_one,
             AtStart::answered_unless_ignored, WhenBusy::ignored),
    reported(SIGTERM, failure_number::terminated, Ending::exit_one, AtStart::always_answered,
             WhenBusy::ignored),
    reported(SIGQUIT, failure_number::quit, Ending::abort, AtStart::answered_unless_ignored,
             WhenBusy::ignored),
    reported(SIGABRT, failure_number::abort_trap, Ending::abort, AtStart::always_answered,
             WhenBusy::ignored),
    {.signal = SIGSEGV,
     .number = failure_number::segmentation_fault,
     .label = "segmentation fault occurred",
     .ending = Ending::exit_number,
     .at_start = AtStart::always_answered,
     .when_busy = WhenBusy::late_fault_reported,
     .while_entering = WhileEntering::reaches_the_handler},
    reported(SIGILL, failure_number::illegal_instruction, Ending::exit_number,
             AtStart::always_answered, WhenBusy::fault_ends_the_run),
    {.signal = SIGFPE,
     .number = no_diagnostic,
     .ending = Ending::by_itself,
     .at_start = AtStart::always_answered,
     .when_busy = WhenBusy::fault_ends_the_run},

    ends_by_itself(SIGBUS, WhenBusy::fault_ends_the_run),
    ends_by_itself(SIGTRAP, WhenBusy::fault_ends_the_run),
    ends_by_itself(SIGSYS, WhenBusy::fault_ends_the_run),
    ends_by_itself(SIGHUP),
    ends_by_itself(SIGUSR1),
    ends_by_itself(SIGUSR2),
    ends_by_itself(SIGPIPE),
    ends_by_itself(SIGALRM),
#ifdef SIGSTKFLT
    ends_by_itself(SIGSTKFLT),
#endif
    ends_by_itself(SIGXCPU),
    ends_by_itself(SIGXFSZ),
    ends_by_itself(SIGVTALRM),
    ends_by_itself(SIGPROF),
    ends_by_itself(SIGIO),
#ifdef SIGPWR
    ends_by_itself(SIGPWR),
#endif
    // The C library keeps the signals below SIGRTMIN for itself.
    real_time_range(),
};

// A late fault's ending reports the row's diagnostic: it must have one.
constexpr bool late_faults_have_a_diagnostic() {
  for (const SignalPolicy& policy : policies) {
    if (policy.when_busy == WhenBusy::late_fault_reported && !policy.number) return false;
  }
  return true;
}
static_assert(late_faults_have_a_diagnostic());

// Each signal's row by its number; signal 0 and those without a row have none.
const SignalPolicy* rows_by_number[NSIG] = {};

}  // namespace

std::span<const SignalPolicy> signal_policies() { return policies; }

void index_signal_policies() {
  // SIGRTMIN and SIGRTMAX ask the C library, which a signal handler must not.
  const int real_time_first = SIGRTMIN;
  const int real_time_last = SIGRTMAX;
  for (const SignalPolicy*& row : rows_by_number) row = nullptr;
  const auto give = [](int signal_number, const SignalPolicy& policy) {
    if (signal_number > 0 && signal_number < NSIG && rows_by_number[signal_number] == nullptr) {
      rows_by_number[signal_number] = &policy;
    }
  };
  for (const SignalPolicy& policy : policies) {
    switch (policy.covers) {
      case Covers::one_signal:
        give(policy.signal, policy);
        break;
      case Covers::real_time_range:
        for (int signal_number = real_time_first; signal_number <= real_time_last;
             ++signal_number) {
          give(signal_number, policy);
        }
        break;
    }
  }
}

const SignalPolicy* policy_of(int signal_number) {
  if (signal_number <= 0 || signal_number >= NSIG) return nullptr;
  return rows_by_number[signal_number];
}

}  // namespace gradpack
