#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Starting a program in a child process and reaping it: the one fork and
// exec of the tests and the benchmarks.
namespace gradpack::child_process {

struct Launch {
  std::vector<std::string> argv;  // argv[0] is the path of the program
  // NAME=value entries; nothing: this process's environment.
  std::optional<std::vector<std::string>> environment;
  std::string directory;     // the working directory; empty: this one
  int standard_output = -1;  // becomes descriptor 1; -1: this process's
  int standard_error = -1;   // becomes descriptor 2; -1: this process's
  int umask = -1;            // -1: this process's
  // Runs in the child just before exec (set limits, change user, ...).
  std::function<void()> in_child;
};

// Starts `launch` and returns the child's id. The child reads /dev/null and
// holds no descriptor but the three standard ones; it ends with status 126
// when it cannot enter the directory and 127, saying so on its standard
// error, when the program cannot be started. Throws std::runtime_error when
// no child can be made.
pid_t start(const Launch& launch);

struct Ending {
  bool reaped = false;  // false: the wait failed
  int status = 0;       // the wait status
  rusage usage{};
};

// Waits for the child `pid` to end, through interruptions, and reaps it.
Ending reap(pid_t pid);

}  // namespace gradpack::child_process
