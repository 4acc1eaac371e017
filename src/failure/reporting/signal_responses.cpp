#include "failure/reporting/signal_responses.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string_view>

#include "failure/reporting/diagnostic.h"
#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/interrupted_pc.h"
#include "failure/reporting/process_end.h"
#include "failure/reporting/release_hook.h"
#include "failure/reporting/stack_listing.h"
#include "failure/reporting/text_buffer.h"

// Everything the handler does is async-signal-safe: it assembles its text in
// static areas, writes with write(2), closes with close(2), ends with _exit(2)
// or by raising a signal, and lists the stack from what
// prepare_stack_listing set up at start.
namespace gradpack {
namespace {

enum class Ending {
  exit_one,         // exit status 1
  abort,            // ended by SIGABRT, default action
  exit_number,      // exit status = the failure number
  default_action,   // ended by the signal itself, default action
};

struct Response {
  int signal;
  int number;  // 0: no diagnostic
  Ending ending;
};

// SIGFPE has no failure number of its own: the program's arithmetic cannot
// raise it, and a status the caller does not know would mislead it. The
// completed records are kept and the process ends by the signal, as it would
// have without a handler.
constexpr Response responses[] = {
    {SIGINT, failure_number::interrupted, Ending::exit_one},
    {SIGTERM, failure_number::terminated, Ending::exit_one},
    {SIGQUIT, failure_number::quit, Ending::abort},
    {SIGABRT, failure_number::abort_trap, Ending::abort},
    {SIGSEGV, failure_number::segmentation_fault, Ending::exit_number},
    {SIGILL, failure_number::illegal_instruction, Ending::exit_number},
    {SIGFPE, 0, Ending::default_action},
};

constexpr std::string_view segmentation_fault_label = "segmentation fault occurred";

alignas(64) char signal_stack[signal_stack_size];
char response_area[64 * 1024];
char late_area[16 * 1024];
volatile std::sig_atomic_t busy = 0;
volatile std::sig_atomic_t late_busy = 0;
// Set while the first response lists the stack: a listing begun inside that
// one might wait on what the first holds.
volatile std::sig_atomic_t listing = 0;

// The signals that the handler answers, except SIGSEGV: held from the
// moment the handler is entered until it has marked itself busy.
sigset_t held_on_entry;

const Response& response_to(int signal_number) {
  for (const Response& response : responses) {
    if (response.signal == signal_number) return response;
  }
  return responses[0];
}

void append_diagnostic(TextBuffer& out, int number, int channel_number, std::string_view label,
                       std::uintptr_t interrupted_pc) {
  append_diagnostic_line(out, number, channel_number, label);
  listing = 1;
  append_stack_listing_from(out, interrupted_pc);
  listing = 0;
}

std::uintptr_t interrupted_pc_in(const void* context) {
  return interrupted_pc_of(*static_cast<const ucontext_t*>(context));
}

void restore_default_action(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
}

[[noreturn]] void end_by_signal(int signal_number) {
  restore_default_action(signal_number);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(signal_number);
  // Not reached: the default action of every signal raised here ends the process.
  end_process(128 + signal_number);
}

// SIGSEGV while another signal is answered: that answer has failed. The
// completed records are handed over (the first answer may not have got that
// far), then the 174 diagnostic, with its listing where listing is safe.
[[noreturn]] void respond_to_late_fault(const void* context) {
  if (late_busy != 0) end_process(failure_number::segmentation_fault);
  late_busy = 1;
  (void)release_open_channels();
  TextBuffer report(late_area, sizeof late_area);
  if (listing == 0) {
    append_diagnostic(report, failure_number::segmentation_fault, 0, segmentation_fault_label,
                      interrupted_pc_in(context));
  } else {
    append_diagnostic_line(report, failure_number::segmentation_fault, 0, segmentation_fault_label);
  }
  write_fully(STDERR_FILENO, report.view());
  end_process(failure_number::segmentation_fault);
}

// A signal that comes while another is being handled.
void respond_while_busy(int signal_number, const siginfo_t* info, const void* context) {
  if (signal_number == SIGSEGV) respond_to_late_fault(context);
  // A faulting instruction would fault again as soon as the handler returns;
  // with the default action back, that ends the process.
  if ((signal_number == SIGILL || signal_number == SIGFPE) && info != nullptr &&
      info->si_code > 0) {
    restore_default_action(signal_number);
  }
}

void respond(int signal_number, siginfo_t* info, void* context) {
  if (busy != 0) {
    respond_while_busy(signal_number, info, context);
    return;
  }
  busy = 1;
  // From here on a later signal is taken in and ignored instead of waiting.
  sigprocmask(SIG_UNBLOCK, &held_on_entry, nullptr);
  const Response& response = response_to(signal_number);

  // The completed records first: writing the diagnostic may wait on a pipe.
  const ChannelRelease released = release_open_channels();

  if (response.number != 0) {
    TextBuffer report(response_area, sizeof response_area);
    append_diagnostic(report, response.number, 0,
                      response.number == failure_number::segmentation_fault
                          ? segmentation_fault_label
                          : std::string_view{},
                      interrupted_pc_in(context));
    write_fully(STDERR_FILENO, report.view());
  }

  if (!released.closed_all) {
    // The operating system's text for the code cannot be had safely here,
    // so the close failure goes without its OS error line.
    TextBuffer report(response_area, sizeof response_area);
    append_diagnostic(report, failure_number::close_error, released.channel, released.label,
                      interrupted_pc_in(context));
    write_fully(STDERR_FILENO, report.view());
    end_process(failure_number::close_error);
  }

  switch (response.ending) {
    case Ending::exit_one: end_process(1);
    case Ending::abort: end_by_signal(SIGABRT);
    case Ending::exit_number: end_process(response.number);
    case Ending::default_action: end_by_signal(signal_number);
  }
}

bool ignored_at_start(int signal_number) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void install_signal_responses() {
  prepare_stack_listing();

  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  stack.ss_flags = 0;
  sigaltstack(&stack, nullptr);

  sigemptyset(&held_on_entry);
  for (const Response& response : responses) {
    if (response.signal != SIGSEGV) sigaddset(&held_on_entry, response.signal);
  }

  for (const Response& response : responses) {
    const int signal_number = response.signal;
    if ((signal_number == SIGINT || signal_number == SIGQUIT) && ignored_at_start(signal_number)) {
      continue;
    }
    struct sigaction action {};
    action.sa_sigaction = respond;
    // Two signals close together: the second waits until the first has
    // marked itself busy, so the first response is the one that runs.
    action.sa_mask = held_on_entry;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    // A fault inside the response to a fault must reach the handler again.
    if (signal_number == SIGSEGV) action.sa_flags |= SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace gradpack
