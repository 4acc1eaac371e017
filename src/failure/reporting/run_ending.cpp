#include "failure/reporting/run_ending.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "failure/reporting/diagnostic.h"
#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/process_end.h"
#include "failure/reporting/release_hook.h"
#include "failure/reporting/stack_listing.h"
#include "failure/reporting/text_buffer.h"
#include "failure/reporting/write_fully.h"

// Everything here is async-signal-safe: texts are assembled in static areas,
// written with write(2), and the process ends with _exit(2) or by raising a
// signal; the listing uses what prepare_stack_listing set up at start.
namespace gradpack {
namespace {

char report_area[64 * 1024];
char late_area[16 * 1024];
volatile std::sig_atomic_t ending_begun = 0;
volatile std::sig_atomic_t late_fault_begun = 0;
// The report whose stack is being listed, and its failure number: a listing
// begun inside that one might wait on what the first holds, and a fault
// there (a broken stack) ends that listing where it got to.
TextBuffer* volatile report_being_listed = nullptr;
volatile std::sig_atomic_t listed_number = 0;

void write_os_error_line(std::string_view text) {
  TextBuffer line(report_area, sizeof report_area);
  line.append(diagnostic_prefix);
  line.append(": ");
  line.append(text);
  line.append('\n');
  (void)write_fully(STDERR_FILENO, line.view());
}

// The diagnostic line and the listing go out in one write.
void write_diagnostic(char* area, std::size_t capacity, FailureNumber number, int channel,
                      std::string_view label, std::uintptr_t listing_from) {
  TextBuffer report(area, capacity);
  append_diagnostic_line(report, number, channel, label);
  listed_number = numeric_value(number);
  report_being_listed = &report;
  append_stack_listing_from(report, listing_from);
  report_being_listed = nullptr;
  (void)write_fully(STDERR_FILENO, report.view());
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

// The failure number, or 0 for an ending without one.
int exit_status(const RunEnding& ending) {
  return ending.number ? numeric_value(*ending.number) : 0;
}

}  // namespace

bool run_is_ending() { return ending_begun != 0; }

void begin_ending() { ending_begun = 1; }

void end_run(const RunEnding& ending) {
  begin_ending();
  const ChannelRelease released = release_open_channels();

  if (!ending.os_error_text.empty()) write_os_error_line(ending.os_error_text);
  if (ending.number) {
    write_diagnostic(report_area, sizeof report_area, *ending.number, ending.channel, ending.label,
                     ending.listing_from);
  }
  if (!released.closed_all) {
    if (ending.describe_error != nullptr) {
      write_os_error_line(ending.describe_error(released.error_code));
    }
    write_diagnostic(report_area, sizeof report_area, failure_number::close_error, released.channel,
                     released.label, ending.listing_from);
    end_process(numeric_value(failure_number::close_error));
  }

  switch (ending.ending) {
    case Ending::exit_one:
      end_process(1);
    case Ending::abort:
      end_by_signal(SIGABRT);
    case Ending::exit_number:
      end_process(exit_status(ending));
    case Ending::by_itself:
      end_by_signal(ending.signal);
  }
  end_process(exit_status(ending));
}

void end_run_after_late_fault(const SignalPolicy& fault, std::uintptr_t listing_from) {
  const FailureNumber number = *fault.number;
  if (late_fault_begun != 0) end_process(numeric_value(number));
  late_fault_begun = 1;
  (void)release_open_channels();
  if (TextBuffer* const cut_short = report_being_listed; cut_short != nullptr) {
    // The first report goes out as far as its listing got: its diagnostic
    // line, the header and the rows completed. Its fault's own line follows
    // unless it is that fault's report.
    cut_short->cut_to_whole_lines();
    if (listed_number != numeric_value(number)) {
      append_diagnostic_line(*cut_short, number, 0, fault.label);
    }
    (void)write_fully(STDERR_FILENO, cut_short->view());
  } else {
    write_diagnostic(late_area, sizeof late_area, number, 0, fault.label, listing_from);
  }
  end_process(numeric_value(number));
}

void restore_default_action(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
}

}  // namespace gradpack
