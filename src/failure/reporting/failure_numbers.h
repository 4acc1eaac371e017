#pragma once

// The failure numbers of the run. Each is also the exit status of a run that
// ends with it (the operating system keeps the low 8 bits).
namespace gradpack::failure_number {
inline constexpr int permission_denied = 9;
inline constexpr int end_of_file = 24;
inline constexpr int close_error = 28;
inline constexpr int file_not_found = 29;
inline constexpr int open_failure = 30;
inline constexpr int write_error = 38;
inline constexpr int read_error = 39;
inline constexpr int insufficient_memory = 41;
inline constexpr int no_such_device = 42;
inline constexpr int file_name_error = 43;
inline constexpr int write_to_readonly = 47;
inline constexpr int syntax_error = 59;
inline constexpr int conversion_error = 64;
inline constexpr int interrupted = 69;
inline constexpr int abort_trap = 76;
inline constexpr int terminated = 78;
inline constexpr int quit = 79;
inline constexpr int buffer_out_of_memory = 98;
inline constexpr int illegal_instruction = 168;
inline constexpr int segmentation_fault = 174;
inline constexpr int array_size_overflow = 179;
inline constexpr int too_many_open_files = 603;
}  // namespace gradpack::failure_number
