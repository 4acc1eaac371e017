/*
 * Maps a failure number to its severity and message through one switch. The views returned point
 * at string literals, so they stay valid after the call and nothing is allocated, which suits use
 * inside a signal handler. Placeholders are left in the text for append_diagnostic_line to fill.
 */
#include "failure/reporting/failure_table.h"

// A failure number without its row below is refused by the compiler, in
// every build, whatever its warning flags.
#pragma GCC diagnostic error "-Wswitch"

namespace gradpack {

FailureKind failure_kind(FailureNumber number) {
  using enum FailureNumber;
  // One row per failure number, and no default.
  switch (number) {
    // With channel 7 and label "in.txt" the finished line reads "gradpack: severe (9): permission
    // to access file denied, unit 7, file in.txt".
    case permission_denied:
      return {"severe", "permission to access file denied, unit %d, file %s"};
    case end_of_file:
      return {"severe", "end-of-file during read, unit %d, file %s"};
    case close_error:
      return {"severe", "CLOSE error, unit %d, file %s"};
    case file_not_found:
      return {"severe", "file not found, unit %d, file %s"};
    case open_failure:
      return {"severe", "open failure, unit %d, file %s"};
    case write_error:
      return {"severe", "error during write, unit %d, file %s"};
    case read_error:
      return {"severe", "error during read, unit %d, file %s"};
    // Without placeholders, a channel or label passed along with this number does not show.
    case insufficient_memory:
      return {"severe", "insufficient virtual memory"};
    case no_such_device:
      return {"severe", "no such device, unit %d, file %s"};
    case file_name_error:
      return {"severe", "file name specification error, unit %d, file %s"};
    case write_to_readonly:
      return {"severe", "write to READONLY file, unit %d, file %s"};
    case syntax_error:
      return {"severe", "list-directed I/O syntax error, unit %d, file %s"};
    case conversion_error:
      return {"severe", "input conversion error, unit %d, file %s"};
    case interrupted:
      return {"error", "process interrupted (SIGINT)"};
    case abort_trap:
      return {"error", "Abort trap signal"};
    case terminated:
      return {"error", "process killed (SIGTERM)"};
    case quit:
      return {"error", "process quit (SIGQUIT)"};
    case buffer_out_of_memory:
      return {"severe",
              "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"};
    case illegal_instruction:
      return {"severe", "Program Exception - illegal instruction"};
    // Only the label is filled in, so the caller's label must supply the wording after the comma.
    case segmentation_fault:
      return {"severe", "SIGSEGV, %s"};
    case array_size_overflow:
      return {"severe", "Cannot allocate array - overflow on array size calculation."};
    // The diagnostic shows 603, but the exit status keeps the low 8 bits: 603 - 512 = 91.
    case too_many_open_files:
      return {"severe", "too many open files"};
  }
  // Not reached: no FailureNumber is ever made from a plain integer.
  return {"severe", "unknown failure"};
}

}  // namespace gradpack
