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
// signal's row, read from the index made at installation, and leaves the
// rest to the run's one ending.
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

// The response to a signal of `policy`, holding `held` while it is entered.
struct sigaction response_action(const SignalPolicy& policy, const sigset_t& held) {
  struct sigaction action {};
  action.sa_sigaction = respond;
  // Two signals close together: the second waits until the first has
  // marked the run busy, so the first response is the one that runs.
  action.sa_mask = held;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  if (policy.while_entering == WhileEntering::reaches_the_handler) action.sa_flags |= SA_NODEFER;
  return action;
}

bool held_while_entering(const SignalPolicy& policy) {
  return policy.while_entering == WhileEntering::held;
}

// Puts the response in by the same call that reports the action it replaces;
// an action found that is to stay is put back at once. Whether the response
// stays.
bool answer(int signal_number, const SignalPolicy& policy, const sigset_t& held) {
  const struct sigaction action = response_action(policy, held);
  struct sigaction previous {};
  if (sigaction(signal_number, &action, &previous) != 0) return false;
  if (answered_at_start(previous, policy.at_start)) return true;
  sigaction(signal_number, &previous, nullptr);
  return false;
}

void use_the_signal_stack() {
  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  stack.ss_flags = 0;
  sigaltstack(&stack, nullptr);
}

// The signals that may get a response, and those of them that a response
// holds while it is entered, were every one answered.
struct Candidates {
  sigset_t all;
  sigset_t held_if_all_answered;
};

Candidates candidates() {
  Candidates found;
  sigemptyset(&found.all);
  sigemptyset(&found.held_if_all_answered);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const SignalPolicy* policy = policy_of(signal_number);
    if (policy == nullptr) continue;
    sigaddset(&found.all, signal_number);
    if (held_while_entering(*policy)) sigaddset(&found.held_if_all_answered, signal_number);
  }
  return found;
}

// Puts in every response, each holding `held` while it is entered; fills
// `answered` with the signals whose response stays, and held_on_entry with
// those of them held while entering. Whether that leaves held_on_entry
// smaller than `held`.
bool answer_every_candidate(const sigset_t& held, sigset_t& answered) {
  sigemptyset(&answered);
  sigemptyset(&held_on_entry);
  bool fewer_held = false;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const SignalPolicy* policy = policy_of(signal_number);
    if (policy == nullptr) continue;
    const bool held_by_responses = held_while_entering(*policy);
    if (!answer(signal_number, *policy, held)) {
      fewer_held = fewer_held || held_by_responses;
      continue;
    }
    sigaddset(&answered, signal_number);
    if (held_by_responses) sigaddset(&held_on_entry, signal_number);
  }
  return fewer_held;
}

}  // namespace

void install_signal_responses() {
  index_signal_policies();
  // Every signal that may get a response waits, from here until every
  // response is in place: one that comes meanwhile is answered by its
  // response, never by its default action half-way through the installation.
  // The mask and the ignored signals handed over by the caller stay as they
  // were.
  const Candidates may_get_a_response = candidates();
  sigset_t handed_over;
  sigprocmask(SIG_BLOCK, &may_get_a_response.all, &handed_over);

  prepare_stack_listing();
  use_the_signal_stack();

  // A response holds on entry every signal that would be held were all of
  // them answered, as they are unless the caller ignores or handles some;
  // when one that would be held keeps the action it had, the responses get
  // the mask of those answered. All of this happens while every one of these
  // signals waits, so none meets a response half set up.
  sigset_t answered;
  if (answer_every_candidate(may_get_a_response.held_if_all_answered, answered)) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (sigismember(&answered, signal_number) != 1) continue;
      const struct sigaction action = response_action(*policy_of(signal_number), held_on_entry);
      sigaction(signal_number, &action, nullptr);
    }
  }
  set_signals_with_a_response(answered);

  sigprocmask(SIG_SETMASK, &handed_over, nullptr);
}

}  // namespace gradpack
