// Signals around the start of a run, and job control: once the results file
// exists every response is in place; a signal that comes while the responses
// are installed meets either its default action or its whole response; and a
// signal without a response keeps its own action while the results are
// written (a background job stops at its terminal under `stty tostop`).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

// A folder with a FIFO as mol.engrad that the test holds open, so a run
// started there waits in its first read for as long as the test wants.
class WaitingFolder {
 public:
  WaitingFolder() {
    if (::mkfifo(dir_.file("mol.engrad").c_str(), 0600) == 0) {
      fifo_ = ::open(dir_.file("mol.engrad").c_str(), O_RDWR | O_CLOEXEC);
    }
  }
  ~WaitingFolder() {
    if (fifo_ >= 0) ::close(fifo_);
  }
  WaitingFolder(const WaitingFolder&) = delete;
  WaitingFolder& operator=(const WaitingFolder&) = delete;

  bool ready() const { return fifo_ >= 0; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  int fifo_ = -1;
};

// Waits up to ten seconds for `name` to be created in the folder `watch`
// watches. False when it is not.
bool created(int watch, const std::string& name) {
  alignas(inotify_event) char events[4096];
  for (int round = 0; round < 100; ++round) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && name == event->name) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

struct Answer {
  int signal;
  std::string diagnostic;
  int exit_code;  // when the run exits
  int ended_by;   // when a signal ends it
};

const Answer answers[] = {
    {SIGINT, "gradpack: error (69): process interrupted (SIGINT)\n", 1, 0},
    {SIGTERM, "gradpack: error (78): process killed (SIGTERM)\n", 1, 0},
    {SIGQUIT, "gradpack: error (79): process quit (SIGQUIT)\n", 0, SIGABRT},
};

void expect_answered(const RunResult& result, const Answer& answer, const std::string& trial) {
  EXPECT_EQ(diagnostic_lines(result.err), answer.diagnostic) << trial;
  if (answer.ended_by == 0) {
    EXPECT_TRUE(result.exited) << trial << ": ended by signal " << result.signal;
    EXPECT_EQ(result.exit_code, answer.exit_code) << trial;
  } else {
    EXPECT_FALSE(result.exited) << trial << ": exit status " << result.exit_code;
    EXPECT_EQ(result.signal, answer.ended_by) << trial;
  }
}

// The test watches the folder and sends the signal the moment the results
// file appears: the response is always there to answer it.
TEST(RunStart, SignalSentAsTheResultsFileAppearsIsAnswered) {
  WaitingFolder folder;
  ASSERT_TRUE(folder.ready());
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(watch, folder.dir().path().c_str(), IN_CREATE), 0);
  for (int trial = 0; trial < 30; ++trial) {
    const Answer& answer = answers[trial % 3];
    const std::string label = "trial " + std::to_string(trial);
    ::unlink(folder.dir().file("out.txt").c_str());
    RunningGradpack running = start_gradpack(
        {"out.txt", "2", "1"}, {.directory = folder.dir().path(), .in_child = without_core_files});
    const bool appeared = created(watch, "out.txt");
    ::kill(running.pid, appeared ? answer.signal : SIGKILL);
    const RunResult result = finish_gradpack(running);
    ASSERT_TRUE(appeared) << label << ": no results file appeared";
    expect_answered(result, answer, label);
  }
  ::close(watch);
}

// SIGQUIT and SIGTERM sent together at random moments of the start, around
// the time the responses are installed. Before the installation both meet
// their default action (the run ends by one of them, silently); after it,
// one response runs whole and ends the run its own way. Never a diagnostic
// followed by another signal's default action.
TEST(RunStart, SignalsDuringTheInstallationMeetADefaultOrAWholeResponse) {
  WaitingFolder folder;
  ASSERT_TRUE(folder.ready());
  const RunOptions options{.directory = folder.dir().path(), .in_child = without_core_files};
  const std::vector<std::string> args = {"out.txt", "2", "1"};
  // How long the start takes here, up to the results file.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(watch, folder.dir().path().c_str(), IN_CREATE), 0);
  const auto started = std::chrono::steady_clock::now();
  RunningGradpack calibration = start_gradpack(args, options);
  const bool appeared = created(watch, "out.txt");
  const auto start_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  ::kill(calibration.pid, SIGKILL);
  finish_gradpack(calibration);
  ::close(watch);
  ASSERT_TRUE(appeared);

  std::mt19937 random(20261226);
  std::uniform_int_distribution<long> moment(0, start_time.count() * 3 / 2);
  int answered = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const long delay_us = moment(random);
    const std::string label = "sent " + std::to_string(delay_us) + " us after the start";
    RunningGradpack running = start_gradpack(args, options);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(running.pid, SIGQUIT);
    ::kill(running.pid, SIGTERM);
    const RunResult result = finish_gradpack(running);
    if (result.err.empty()) {
      ASSERT_FALSE(result.exited) << label << ": exit status " << result.exit_code;
      EXPECT_TRUE(result.signal == SIGQUIT || result.signal == SIGTERM)
          << label << ": ended by signal " << result.signal;
      continue;
    }
    ++answered;
    const Answer& answer = result.err.starts_with("gradpack: error (79)") ? answers[2] : answers[1];
    expect_answered(result, answer, label);
  }
  std::printf("%d of 40 trials answered (start: %ld us)\n", answered,
              static_cast<long>(start_time.count()));
}

// A background job of a session whose controlling terminal is the results
// file, with `stty tostop` set: the job's first write stops it by SIGTTOU,
// as it stops any other program, and nothing reaches the terminal. The
// session's leader stands for the shell: it keeps the foreground, starts the
// run in a process group of its own, reports how it stopped or ended, and
// kills a stopped one.
TEST(JobControl, BackgroundRunStopsAtItsTerminalUnderTostop) {
  TempDir dir;
  write_sample_inputs(dir.path(), 2, false);
  PseudoTerminal terminal(true);
  {
    const int fd = ::open(terminal.name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios modes{};
    ASSERT_EQ(::tcgetattr(fd, &modes), 0);
    modes.c_lflag |= TOSTOP;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &modes), 0);
    ::close(fd);
  }
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const std::string name = terminal.name();
  const pid_t shell = ::fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    ::close(report[0]);
    int status = -1;
    if (::setsid() >= 0) {
      const int controlling = ::open(name.c_str(), O_RDWR);
      if (controlling >= 0 && ::ioctl(controlling, TIOCSCTTY, 0) == 0) {
        RunOptions options{.directory = dir.path()};
        options.in_child = [] { ::setpgid(0, 0); };
        RunningGradpack job = start_gradpack({name, "2", "1"}, options);
        ::setpgid(job.pid, job.pid);
        while (::waitpid(job.pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(status)) {
          ::kill(job.pid, SIGKILL);
          int ended = 0;
          while (::waitpid(job.pid, &ended, 0) < 0 && errno == EINTR) {
          }
        }
      }
    }
    [[maybe_unused]] const ssize_t sent = ::write(report[1], &status, sizeof status);
    ::_exit(0);
  }
  ::close(report[1]);
  int status = -1;
  pollfd ready{report[0], POLLIN, 0};
  const bool reported =
      ::poll(&ready, 1, 10000) == 1 && ::read(report[0], &status, sizeof status) == sizeof status;
  if (!reported) ::kill(-shell, SIGKILL);
  ::close(report[0]);
  int shell_status = 0;
  while (::waitpid(shell, &shell_status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(reported) << "the job neither stopped nor ended";
  ASSERT_NE(status, -1) << "no session with the terminal could be made";
  EXPECT_TRUE(WIFSTOPPED(status)) << "wait status " << status;
  if (WIFSTOPPED(status)) {
    EXPECT_EQ(WSTOPSIG(status), SIGTTOU);
  }
  EXPECT_EQ(terminal.unread(), 0);
}

}  // namespace
}  // namespace gradpack::testing
