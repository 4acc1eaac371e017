#include "failure/reporting/fail_run.h"

#include <cstdint>
#include <cstring>

#include "failure/reporting/release_hook.h"
#include "failure/reporting/run_ending.h"
#include "failure/reporting/stack_listing.h"

namespace gradpack {
namespace {

const char* error_text(int error_code) { return std::strerror(error_code); }

}  // namespace

void fail_run(FailureNumber number, int channel, std::string_view label, int error_code) {
  // A regular results file holds completed records across write statements:
  // they go out first, while the run is not yet ending, so that a write
  // refused here (a full disk, a file-size limit, a read-only file) ends the
  // run with its own failure, and a signal that write meets is answered, just
  // as at the record itself. That refusal reaches fail_run again, from inside
  // this call, by design: the nested call finds the refused records dropped,
  // so its own hand-over returns at once and it ends the run; this call never
  // gets past here then.
  hand_over_held_records();
  // From here on the run is busy, as in a signal response: a signal that
  // comes later is ignored, and the failure's own diagnostic is the last word.
  begin_ending();
  // The listing begins in the routine that detected the failure.
  const auto caller_pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  prepare_stack_listing();
  RunEnding ending;
  ending.number = number;
  ending.channel = channel;
  ending.label = label;
  if (error_code != 0) ending.os_error_text = std::strerror(error_code);
  ending.listing_from = caller_pc;
  ending.ending = Ending::exit_number;
  ending.describe_error = error_text;
  end_run(ending);
}

}  // namespace gradpack
