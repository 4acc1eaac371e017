#include "failure/reporting/signal_policy.h"

#include <signal.h>

#include "failure/reporting/failure_numbers.h"

namespace gradpack {
namespace {

constexpr std::string_view segmentation_fault_label = "segmentation fault occurred";
// The label of a diagnostic without a "%s", and of a signal without a diagnostic.
constexpr std::string_view no_label{};

// Every signal whose default action ends the process has a row. Those
// without a diagnostic of their own end the run by themselves after the
// completed records are handed over: a caller sees the same ending as
// without the response. SIGFPE has no failure number of its own: the
// program's arithmetic cannot raise it, and a status the caller does not
// know would mislead it.
constexpr SignalPolicy policies[] = {
    {SIGINT, failure_number::interrupted, no_label, Ending::exit_one,
     AtStart::answered_unless_ignored, WhenBusy::ignored},
    {SIGTERM, failure_number::terminated, no_label, Ending::exit_one, AtStart::always_answered,
     WhenBusy::ignored},
    {SIGQUIT, failure_number::quit, no_label, Ending::abort, AtStart::answered_unless_ignored,
     WhenBusy::ignored},
    {SIGABRT, failure_number::abort_trap, no_label, Ending::abort, AtStart::always_answered,
     WhenBusy::ignored},
    {SIGSEGV, failure_number::segmentation_fault, segmentation_fault_label, Ending::exit_number,
     AtStart::always_answered, WhenBusy::late_segmentation_fault},
    {SIGILL, failure_number::illegal_instruction, no_label, Ending::exit_number,
     AtStart::always_answered, WhenBusy::fault_ends_the_run},
    {SIGFPE, no_diagnostic, no_label, Ending::by_itself, AtStart::always_answered,
     WhenBusy::fault_ends_the_run},

    {SIGBUS, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::fault_ends_the_run},
    {SIGTRAP, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::fault_ends_the_run},
    {SIGSYS, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::fault_ends_the_run},
    {SIGHUP, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
    {SIGUSR1, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
    {SIGUSR2, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
    {SIGPIPE, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
    {SIGALRM, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
#ifdef SIGSTKFLT
    {SIGSTKFLT, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
#endif
    {SIGXCPU, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
    {SIGXFSZ, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
    {SIGVTALRM, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
    {SIGPROF, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
    {SIGIO, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
#ifdef SIGPWR
    {SIGPWR, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
#endif
    // The real-time range, SIGRTMIN to SIGRTMAX: its bounds are known at run
    // time only (the C library keeps the signals below it for itself).
    {0, no_diagnostic, no_label, Ending::by_itself, AtStart::answered_only_if_default,
     WhenBusy::ignored},
};

}  // namespace

const SignalPolicy* policy_of(int signal_number) {
  for (const SignalPolicy& policy : policies) {
    if (policy.signal == signal_number) return &policy;
  }
  const SignalPolicy& real_time = policies[sizeof policies / sizeof policies[0] - 1];
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) return &real_time;
  return nullptr;
}

}  // namespace gradpack
