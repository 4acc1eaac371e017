#include "failure/reporting/fail_run.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "failure/reporting/release_hook.h"
#include "failure/reporting/diagnostic.h"
#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/process_end.h"
#include "failure/reporting/stack_listing.h"

namespace gradpack {
namespace {

char report_area[64 * 1024];

void write_os_error_line(int error_code) {
  TextBuffer line(report_area, sizeof report_area);
  line.append(diagnostic_prefix);
  line.append(": ");
  line.append(std::strerror(error_code));
  line.append('\n');
  write_fully(STDERR_FILENO, line.view());
}

// The diagnostic line and the listing go out in one write. Never inlined:
// the listing leaves out a fixed number of frames above it
// (frames_of_failure_reporting: this routine and fail_run), which inlining
// either would change.
[[gnu::noinline]] void write_diagnostic(int number, int channel, std::string_view label) {
  TextBuffer report(report_area, sizeof report_area);
  append_diagnostic_line(report, number, channel, label);
  append_stack_listing(report, frames_of_failure_reporting);
  write_fully(STDERR_FILENO, report.view());
}

}  // namespace

void fail_run(int number, int channel, std::string_view label, int error_code) {
  // Once the run is failing, an interrupt or termination request waits
  // unanswered: the failure's own diagnostic is the last word.
  sigset_t requests;
  sigemptyset(&requests);
  for (int request : {SIGINT, SIGTERM, SIGQUIT}) sigaddset(&requests, request);
  pthread_sigmask(SIG_BLOCK, &requests, nullptr);

  // The completed records go to the results file before anything that can
  // wait: standard error may be a pipe that nobody reads.
  const ChannelRelease released = release_open_channels();

  if (error_code != 0) write_os_error_line(error_code);
  write_diagnostic(number, channel, label);

  if (!released.closed_all) {
    write_os_error_line(released.error_code);
    write_diagnostic(failure_number::close_error, released.channel, released.label);
    end_process(failure_number::close_error);
  }
  end_process(number);
}

}  // namespace gradpack
