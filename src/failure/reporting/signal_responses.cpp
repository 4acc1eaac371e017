#include "failure/reporting/signal_responses.h"

#include <signal.h>
#include <ucontext.h>

#include <cstdint>

#include "failure/reporting/interrupted_pc.h"
#include "failure/reporting/run_ending.h"
#include "failure/reporting/signal_policy.h"
#include "failure/reporting/signals_held.h"
#include "failure/reporting/stack_listing.h"

// Everything the handler does is async-signal-safe: it decides by the
// signal's policy and leaves the rest to the run's one ending.
namespace gradpack {
namespace {

alignas(64) char signal_stack[signal_stack_size];

// The signals that have a response and are held while one is entered
// (WhileEntering::held): from the moment the handler is entered until it has
// marked the run busy.
sigset_t held_on_entry;

std::uintptr_t interrupted_pc_in(const void* context) {
  return interrupted_pc_of(*static_cast<const ucontext_t*>(context));
}

// A signal that comes while the run is already ending.
void respond_while_busy(int signal_number, const SignalPolicy& policy, const siginfo_t* info,
                        const void* context) {
  switch (policy.when_busy) {
    case WhenBusy::ignored:
      return;
    case WhenBusy::late_fault_reported:
      end_run_after_late_fault(policy, interrupted_pc_in(context));
    case WhenBusy::fault_ends_the_run:
      // Sent by the kernel (si_code > 0): the faulting instruction runs
      // again as soon as the handler returns, and with the default action
      // back, that ends the process.
      if (info != nullptr && info->si_code > 0) restore_default_action(signal_number);
      return;
  }
}

void respond(int signal_number, siginfo_t* info, void* context) {
  const SignalPolicy* policy = policy_of(signal_number);
  if (policy == nullptr) return;
  if (run_is_ending()) {
    respond_while_busy(signal_number, *policy, info, context);
    return;
  }
  begin_ending();
  // From here on a later signal is taken in and ignored instead of waiting.
  sigprocmask(SIG_UNBLOCK, &held_on_entry, nullptr);
  RunEnding ending;
  ending.number = policy->number;
  ending.label = policy->label;
  ending.listing_from = interrupted_pc_in(context);
  ending.ending = policy->ending;
  ending.signal = signal_number;
  end_run(ending);
}

bool answered_at_start(const struct sigaction& current, AtStart rule) {
  const bool plain = (current.sa_flags & SA_SIGINFO) == 0;
  switch (rule) {
    case AtStart::always_answered:
      return true;
    case AtStart::answered_unless_ignored:
      return !(plain && current.sa_handler == SIG_IGN);
    case AtStart::answered_only_if_default:
      return plain && current.sa_handler == SIG_DFL;
  }
  return false;
}

// The response of `signal_number`, with the signals it holds while it is
// entered.
struct sigaction response_action(int signal_number, const sigset_t& held) {
  struct sigaction action {};
  action.sa_sigaction = respond;
  // Two signals close together: the second waits until the first has
  // marked the run busy, so the first response is the one that runs.
  action.sa_mask = held;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  if (policy_of(signal_number)->while_entering == WhileEntering::reaches_the_handler) {
    action.sa_flags |= SA_NODEFER;
  }
  return action;
}

}  // namespace

void install_signal_responses() {
  // Every signal that may get a response waits, from here until every
  // response is in place: one that comes meanwhile is answered by its
  // response, never by its default action half-way through the installation.
  // The mask and the ignored signals handed over by the caller stay as they
  // were.
  sigset_t may_get_a_response;
  sigemptyset(&may_get_a_response);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (policy_of(signal_number) != nullptr) sigaddset(&may_get_a_response, signal_number);
  }
  sigset_t handed_over;
  sigprocmask(SIG_BLOCK, &may_get_a_response, &handed_over);

  prepare_stack_listing();

  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  stack.ss_flags = 0;
  sigaltstack(&stack, nullptr);

  // Each response goes in by the same call that reports the action it
  // replaces, holding on entry every signal that would be held were all of
  // them answered, as they are unless the caller ignores some. An action
  // found that is to stay is put back at once; when a signal that would have
  // been held is among those, the responses get the mask of those answered.
  // All of this happens while every one of these signals waits, so none
  // meets a response half set up.
  sigset_t held_if_all_answered;
  sigemptyset(&held_if_all_answered);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const SignalPolicy* policy = policy_of(signal_number);
    if (policy != nullptr && policy->while_entering == WhileEntering::held) {
      sigaddset(&held_if_all_answered, signal_number);
    }
  }
  sigset_t answered;
  sigemptyset(&answered);
  sigemptyset(&held_on_entry);
  bool held_set_smaller = false;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const SignalPolicy* policy = policy_of(signal_number);
    if (policy == nullptr) continue;
    const struct sigaction action = response_action(signal_number, held_if_all_answered);
    struct sigaction previous {};
    if (sigaction(signal_number, &action, &previous) != 0) continue;
    if (!answered_at_start(previous, policy->at_start)) {
      sigaction(signal_number, &previous, nullptr);
      if (policy->while_entering == WhileEntering::held) held_set_smaller = true;
      continue;
    }
    sigaddset(&answered, signal_number);
    if (policy->while_entering == WhileEntering::held) sigaddset(&held_on_entry, signal_number);
  }
  if (held_set_smaller) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&answered, signal_number) != 1) continue;
      const struct sigaction action = response_action(signal_number, held_on_entry);
      sigaction(signal_number, &action, nullptr);
    }
  }
  set_signals_with_a_response(answered);

  sigprocmask(SIG_SETMASK, &handed_over, nullptr);
}

}  // namespace gradpack
