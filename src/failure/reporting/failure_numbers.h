#pragma once

namespace gradpack {

// The failure numbers of the run. Each is also the exit status of a run that
// ends with it (the operating system keeps the low 8 bits). Every one has its
// row in failure_table.cpp, which does not compile without it.
enum class FailureNumber : int {
  permission_denied = 9,
  end_of_file = 24,
  close_error = 28,
  file_not_found = 29,
  open_failure = 30,
  write_error = 38,
  read_error = 39,
  insufficient_memory = 41,
  no_such_device = 42,
  file_name_error = 43,
  write_to_readonly = 47,
  syntax_error = 59,
  conversion_error = 64,
  interrupted = 69,
  abort_trap = 76,
  terminated = 78,
  quit = 79,
  buffer_out_of_memory = 98,
  illegal_instruction = 168,
  segmentation_fault = 174,
  array_size_overflow = 179,
  too_many_open_files = 603,
};

namespace failure_number {
using enum FailureNumber;
}  // namespace failure_number

// The number as the diagnostic shows it and as the exit status.
constexpr int numeric_value(FailureNumber number) { return static_cast<int>(number); }

}  // namespace gradpack
