/*
 * Forks a child that becomes the program described by a Launch, and later collects its end. The
 * parent prepares every argument and environment string first, so the child has only descriptors,
 * directory and umask to set before execve replaces it. The returned pid is the only link between
 * start and reap; once reaped, it can't be waited for again.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace gradpack::child_process {
namespace {

// The pointers alias the strings' own buffers, so `texts` must stay alive and unchanged while they
// are used. Two strings give three entries, the last being the null that execve needs.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t start(const Launch& launch) {
  // Everything the child uses is made here: between fork and exec only
  // async-signal-safe calls (and the caller's in_child).
  std::vector<std::string> argv = launch.argv;
  std::vector<char*> argv_pointers = pointers_to(argv);
  std::optional<std::vector<std::string>> environment = launch.environment;
  std::vector<char*> environment_pointers;
  if (environment) environment_pointers = pointers_to(*environment);
  char* const* envp = environment ? environment_pointers.data() : environ;
  const std::string cannot_start =
      "cannot start " + (argv.empty() ? std::string() : argv[0]) + "\n";

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid != 0) return pid;
  if (launch.standard_output >= 0) ::dup2(launch.standard_output, STDOUT_FILENO);
  if (launch.standard_error >= 0) ::dup2(launch.standard_error, STDERR_FILENO);
  const int null_in = ::open("/dev/null", O_RDONLY);
  if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
  ::close_range(3, ~0U, 0);
  // This precedes execve, so a relative program path is resolved against the new directory.
  if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) ::_exit(126);
  if (launch.umask >= 0) ::umask(static_cast<mode_t>(launch.umask));
  if (launch.in_child) launch.in_child();
  // execve returns only on failure, so the lines below are the failure path.
  if (!argv.empty()) ::execve(argv_pointers[0], argv_pointers.data(), envp);
  [[maybe_unused]] const ssize_t ignored =
      ::write(STDERR_FILENO, cannot_start.data(), cannot_start.size());
  ::_exit(127);
}

Ending reap(pid_t pid) {
  Ending ending;
  pid_t got = -1;
  do {
    got = ::wait4(pid, &ending.status, 0, &ending.usage);
  } while (got < 0 && errno == EINTR);
  ending.reaped = got == pid;
  return ending;
}

}  // namespace gradpack::child_process
