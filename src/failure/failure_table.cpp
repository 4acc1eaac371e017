/*
 * Maps a failure number to its severity word and message template by a linear search of a constant
 * table, with a fallback entry for numbers not listed.
 */
#include "failure/failure_table.h"

#include <array>

namespace gradpack {
namespace {

// The templates differ in what they take: 38 needs a unit and a file name, 174 a single string,
// and 41 nothing, so the arguments must be chosen by number. The array size must change with the
// rows, since too small a size does not compile and too large a one leaves blank entries at the
// end.
constexpr std::array<FailureKind, 22> failure_kinds{{
    {9, "severe", "permission to access file denied, unit %d, file %s"},
    {24, "severe", "end-of-file during read, unit %d, file %s"},
    {28, "severe", "CLOSE error, unit %d, file %s"},
    {29, "severe", "file not found, unit %d, file %s"},
    {30, "severe", "open failure, unit %d, file %s"},
    {38, "severe", "error during write, unit %d, file %s"},
    {39, "severe", "error during read, unit %d, file %s"},
    {41, "severe", "insufficient virtual memory"},
    {42, "severe", "no such device, unit %d, file %s"},
    {43, "severe", "file name specification error, unit %d, file %s"},
    {47, "severe", "write to READONLY file, unit %d, file %s"},
    {59, "severe", "list-directed I/O syntax error, unit %d, file %s"},
    {64, "severe", "input conversion error, unit %d, file %s"},
    {69, "error", "process interrupted (SIGINT)"},
    {76, "error", "Abort trap signal"},
    {78, "error", "process killed (SIGTERM)"},
    {79, "error", "process quit (SIGQUIT)"},
    {98, "severe", "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
    {168, "severe", "Program Exception - illegal instruction"},
    {174, "severe", "SIGSEGV, %s"},
    {179, "severe", "Cannot allocate array - overflow on array size calculation."},
    {603, "severe", "too many open files"},
}};

constexpr FailureKind unknown_kind{0, "severe", "unknown failure"};

}  // namespace

// The reference points to static storage and stays valid for the whole run. 38 finds the write
// error; 5 is not listed and gets unknown_kind.
const FailureKind& failure_kind(int number) {
  for (const FailureKind& kind : failure_kinds) {
    if (kind.number == number) return kind;
  }
  return unknown_kind;
}

}  // namespace gradpack
