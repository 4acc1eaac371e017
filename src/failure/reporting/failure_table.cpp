#include "failure/reporting/failure_table.h"

#include "failure/reporting/failure_numbers.h"

namespace gradpack {
namespace {

// Keyed by the named numbers: a row cannot carry a number the code does not use.
constexpr FailureKind failure_kinds[] = {
    {failure_number::permission_denied, "severe",
     "permission to access file denied, unit %d, file %s"},
    {failure_number::end_of_file, "severe", "end-of-file during read, unit %d, file %s"},
    {failure_number::close_error, "severe", "CLOSE error, unit %d, file %s"},
    {failure_number::file_not_found, "severe", "file not found, unit %d, file %s"},
    {failure_number::open_failure, "severe", "open failure, unit %d, file %s"},
    {failure_number::write_error, "severe", "error during write, unit %d, file %s"},
    {failure_number::read_error, "severe", "error during read, unit %d, file %s"},
    {failure_number::insufficient_memory, "severe", "insufficient virtual memory"},
    {failure_number::no_such_device, "severe", "no such device, unit %d, file %s"},
    {failure_number::file_name_error, "severe", "file name specification error, unit %d, file %s"},
    {failure_number::write_to_readonly, "severe", "write to READONLY file, unit %d, file %s"},
    {failure_number::syntax_error, "severe", "list-directed I/O syntax error, unit %d, file %s"},
    {failure_number::conversion_error, "severe", "input conversion error, unit %d, file %s"},
    {failure_number::interrupted, "error", "process interrupted (SIGINT)"},
    {failure_number::abort_trap, "error", "Abort trap signal"},
    {failure_number::terminated, "error", "process killed (SIGTERM)"},
    {failure_number::quit, "error", "process quit (SIGQUIT)"},
    {failure_number::buffer_out_of_memory, "severe",
     "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
    {failure_number::illegal_instruction, "severe", "Program Exception - illegal instruction"},
    {failure_number::segmentation_fault, "severe", "SIGSEGV, %s"},
    {failure_number::array_size_overflow, "severe",
     "Cannot allocate array - overflow on array size calculation."},
    {failure_number::too_many_open_files, "severe", "too many open files"},
};

constexpr FailureKind unknown_kind{0, "severe", "unknown failure"};

}  // namespace

const FailureKind& failure_kind(int number) {
  for (const FailureKind& kind : failure_kinds) {
    if (kind.number == number) return kind;
  }
  return unknown_kind;
}

}  // namespace gradpack
