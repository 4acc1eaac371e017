// start_window: how long after its fork a gradpack run still meets a
// signal with the signal's default action, before its responses are in
// place.
//
//   start_window [--max US] [--step US] [--trials N] [--program PATH]
//
// For each delay 0, STEP, 2·STEP, … MAX (microseconds, counted from the
// fork's return in this process), N runs are started, in a shuffled order,
// in a folder whose mol.engrad is a FIFO that nobody writes (so every run
// waits in its first read), and each is sent SIGTERM at its delay. A run
// ended by SIGTERM met the default action; one that exits with 1 was
// answered. Prints, per delay, how many were answered, then the last delay
// at which a default action was met and the first from which every run was
// answered.
//
// Exit status: 0 when every run ended one of those two ways, 1 when one
// ended otherwise, 2 on bad arguments or set-up failures.

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef GRADPACK_BIN
#error "GRADPACK_BIN must name the gradpack executable"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  long max_us = 6000;
  long step_us = 100;
  int trials = 20;
  std::string program = GRADPACK_BIN;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "start_window: %s\n"
               "usage: start_window [--max US] [--step US] [--trials N] [--program PATH]\n",
               why);
  std::exit(2);
}

long parse_count(const char* text, long low, long high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) usage("a count out of range");
  return value;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::printf("usage: start_window [--max US] [--step US] [--trials N] [--program PATH]\n");
      std::exit(0);
    }
    if (i + 1 >= argc) usage("missing value after an option");
    const char* value = argv[++i];
    if (option == "--max") {
      options.max_us = parse_count(value, 0, 1000000);
    } else if (option == "--step") {
      options.step_us = parse_count(value, 1, 1000000);
    } else if (option == "--trials") {
      options.trials = static_cast<int>(parse_count(value, 1, 100000));
    } else if (option == "--program") {
      // The runs start in a folder of their own.
      char* absolute = ::realpath(value, nullptr);
      if (absolute == nullptr) usage("no such program");
      options.program = absolute;
      std::free(absolute);
    } else {
      usage("unknown argument");
    }
  }
  return options;
}

enum class Ending { answered, default_action, other };

// One run in `folder`, sent SIGTERM `delay_us` after its fork.
Ending one_run(const Options& options, const std::string& folder, long delay_us) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("start_window: fork");
    std::exit(2);
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    char* const argv[] = {const_cast<char*>(options.program.c_str()), const_cast<char*>("out.txt"),
                          const_cast<char*>("2"), const_cast<char*>("1"), nullptr};
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  const auto forked = Clock::now();
  while (Clock::now() - forked < std::chrono::microseconds(delay_us)) {
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) return Ending::default_action;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return Ending::answered;
  if (WIFEXITED(status)) {
    std::fprintf(stderr, "start_window: a run sent SIGTERM at %ld us exited with %d\n", delay_us,
                 WEXITSTATUS(status));
  } else {
    std::fprintf(stderr, "start_window: a run sent SIGTERM at %ld us ended by signal %d\n",
                 delay_us, WTERMSIG(status));
  }
  return Ending::other;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  char folder_template[] = "/tmp/start_window.XXXXXX";
  if (::mkdtemp(folder_template) == nullptr) {
    std::perror("start_window: mkdtemp");
    return 2;
  }
  const std::string folder = folder_template;
  const std::string fifo = folder + "/mol.engrad";
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    std::perror("start_window: mkfifo");
    return 2;
  }
  // Held open for reading and writing: the runs' reads wait and never end.
  const int held = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);

  std::vector<long> delays;
  for (long delay = 0; delay <= options.max_us; delay += options.step_us) {
    for (int trial = 0; trial < options.trials; ++trial) delays.push_back(delay);
  }
  std::shuffle(delays.begin(), delays.end(), std::mt19937(20261226));
  const std::size_t slots = static_cast<std::size_t>(options.max_us / options.step_us) + 1;
  std::vector<int> answered(slots, 0);
  std::vector<int> defaulted(slots, 0);
  int other = 0;
  for (const long delay : delays) {
    const std::size_t slot = static_cast<std::size_t>(delay / options.step_us);
    switch (one_run(options, folder, delay)) {
      case Ending::answered:
        ++answered[slot];
        break;
      case Ending::default_action:
        ++defaulted[slot];
        break;
      case Ending::other:
        ++other;
        break;
    }
  }
  ::close(held);
  ::unlink((folder + "/out.txt").c_str());
  ::unlink(fifo.c_str());
  ::rmdir(folder.c_str());

  long last_default = -1;
  std::printf("delay_us answered default\n");
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const long delay = static_cast<long>(slot) * options.step_us;
    std::printf("%8ld %8d %7d\n", delay, answered[slot], defaulted[slot]);
    if (defaulted[slot] > 0) last_default = delay;
  }
  if (last_default < 0) {
    std::printf("every run answered, from the fork on\n");
  } else if (last_default + options.step_us > options.max_us) {
    std::printf("a default action met at %ld us, the longest delay tried\n", last_default);
  } else {
    std::printf("last default action at %ld us; every run answered from %ld us on\n", last_default,
                last_default + options.step_us);
  }
  if (other > 0) std::printf("%d runs ended otherwise\n", other);
  return other > 0 ? 1 : 0;
}
