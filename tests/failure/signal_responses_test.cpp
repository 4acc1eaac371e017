// The signal responses: through the built binary, interrupted while it waits
// for more of mol.engrad in a read, and in-process for faults and the setup.
#include "failure/reporting/signal_responses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "failure/io_runtime/channels.h"
#include "failure/reporting/fail_run.h"
#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/signal_policy.h"
#include "listing_lines.h"
#include "output/results_layout.h"
#include "output/results_writer.h"
#include "test_support.h"
#include "wild_stack.h"

namespace gradpack::testing {
namespace {

// The energy record and atom 1's gradient record.
std::string records_before_the_signal() {
  return record_of({-76.5, 0.0, 0.0, 0.0}) + record_of({0.001, -0.002, 0.003});
}

// Seven comment lines, the energy, three comment lines, atom 1's components.
constexpr const char* gradient_text_up_to_atom_2 =
    "#\n# atom count\n#\n   2\n#\n# total energy\n#\n  -76.500000000000\n"
    "#\n# gradient\n#\n   0.001000000000\n  -0.002000000000\n   0.003000000000\n";

bool bounded_wait(const std::function<bool()>& ready) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The atoms of the waiting run: its complete results file (about 8 MB) is
// reserved when it starts, so an ending that kept that reservation past the
// file's end shows.
constexpr int waiting_run_atoms = 300;

// gradpack converting atoms from a FIFO named mol.engrad: it has built the
// energy record and atom 1's gradient record, and waits inside a read for
// atom 2. Both records are in the file before it waits: nothing is held
// while the run waits on its input.
class WaitingRun {
 public:
  explicit WaitingRun(std::function<void()> in_child = {}) {
    if (::mkfifo(dir_.file("mol.engrad").c_str(), 0600) != 0) return;
    RunOptions options{.directory = dir_.path()};
    options.in_child = [in_child] {
      rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (in_child) in_child();
    };
    running_ = start_gradpack({"out.txt", std::to_string(waiting_run_atoms), "2"}, options);
    started_ = true;
    // gradpack opens the FIFO for reading and writing; until then a writer
    // that does not wait is refused.
    bounded_wait([this] {
      writer_ = ::open(dir_.file("mol.engrad").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return writer_ >= 0 || errno != ENXIO;
    });
    if (writer_ < 0) return;
    const std::string text = gradient_text_up_to_atom_2;
    if (::write(writer_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
    waiting_ = bounded_wait([this] {
      struct stat status {};
      return ::stat(dir_.file("out.txt").c_str(), &status) == 0 &&
             static_cast<std::size_t>(status.st_size) == records_before_the_signal().size() &&
             fifo_is_empty() && blocked_in_read();
    });
  }

  ~WaitingRun() {
    if (started_ && !finished_) {
      ::kill(running_.pid, SIGKILL);
      finish();
    }
    if (writer_ >= 0) ::close(writer_);
  }

  WaitingRun(const WaitingRun&) = delete;
  WaitingRun& operator=(const WaitingRun&) = delete;

  bool waiting() const { return waiting_; }
  void send(int signal_number) const { ::kill(running_.pid, signal_number); }
  RunResult finish() {
    finished_ = true;
    return finish_gradpack(running_);
  }
  std::string results() const { return read_file(dir_.file("out.txt")); }
  long results_allocated_past_the_end() const {
    return allocated_past_the_end(dir_.file("out.txt"));
  }
  const TempDir& dir() const { return dir_; }

  bool status_shows(const char* field, int signal_number) const {
    return signal_set_shows(running_.pid, field, signal_number).value_or(false);
  }

  // The process sleeps in read(2), system call 0.
  bool blocked_in_read() const { return sleeps_in_system_call(running_.pid, "0 "); }
  // The process sleeps in a write(2), system call 1, to standard error.
  bool blocked_writing_standard_error() const {
    return sleeps_in_system_call(running_.pid, "1 0x2 ");
  }

 private:
  bool fifo_is_empty() const {
    int unread = -1;
    return ::ioctl(writer_, FIONREAD, &unread) == 0 && unread == 0;
  }
  TempDir dir_;
  RunningGradpack running_;
  int writer_ = -1;
  bool started_ = false;
  bool finished_ = false;
  bool waiting_ = false;
};

struct SignalCase {
  const char* name;
  int signal;
  std::string diagnostic;  // empty: nothing is written
  int exit_code;           // when the process exits
  int ended_by;            // when a signal ends it
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalResponses : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalResponses, EndTheRunWaitingInARead) {
  const SignalCase& c = GetParam();
  WaitingRun run;
  ASSERT_TRUE(run.waiting());
  run.send(c.signal);
  RunResult result = run.finish();

  if (c.ended_by == 0) {
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exit_code, c.exit_code);
  } else {
    EXPECT_FALSE(result.exited) << "exit status " << result.exit_code;
    EXPECT_EQ(result.signal, c.ended_by);
  }
  EXPECT_EQ(run.results(), records_before_the_signal());
  EXPECT_EQ(run.results_allocated_past_the_end(), 0);
  EXPECT_EQ(result.out, "");
  if (c.diagnostic.empty()) {
    EXPECT_EQ(result.err, "");
    return;
  }
  ASSERT_TRUE(result.err.ends_with("\n")) << result.err;
  std::vector<std::string> lines = lines_of(result.err);
  ASSERT_GE(lines.size(), 3u) << result.err;
  EXPECT_EQ(lines[0], c.diagnostic);
  EXPECT_EQ(lines[1], listing_header());
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_TRUE(is_listing_row(lines[i])) << lines[i];
  // The listing begins where the signal found the run: in the C library's
  // read, which is the program's own when the library is linked into it.
  if (linked_statically()) {
    for (std::size_t i = 2; i < lines.size(); ++i) {
      EXPECT_EQ(image_column(lines[i]), "gradpack") << lines[i];
      EXPECT_EQ(routine_column(lines[i]), "Unknown") << lines[i];
    }
    return;
  }
  EXPECT_EQ(image_column(lines[2]), "libc.so.6") << result.err;
  EXPECT_EQ(routine_column(lines[2]), loader_name_of_libc_routine("read")) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    EachSignal, SignalResponses,
    ::testing::Values(
        SignalCase{"SIGINT", SIGINT, "gradpack: error (69): process interrupted (SIGINT)", 1, 0},
        SignalCase{"SIGTERM", SIGTERM, "gradpack: error (78): process killed (SIGTERM)", 1, 0},
        SignalCase{"SIGQUIT", SIGQUIT, "gradpack: error (79): process quit (SIGQUIT)", 0, SIGABRT},
        SignalCase{"SIGABRT", SIGABRT, "gradpack: error (76): Abort trap signal", 0, SIGABRT},
        SignalCase{"SIGSEGV", SIGSEGV,
                   "gradpack: severe (174): SIGSEGV, segmentation fault occurred", 174, 0},
        SignalCase{"SIGILL", SIGILL,
                   "gradpack: severe (168): Program Exception - illegal instruction", 168, 0},
        SignalCase{"SIGFPE", SIGFPE, "", 0, SIGFPE},
        // Without a diagnostic of their own: the run still ends by the signal.
        SignalCase{"SIGHUP", SIGHUP, "", 0, SIGHUP}, SignalCase{"SIGUSR1", SIGUSR1, "", 0, SIGUSR1},
        SignalCase{"SIGPIPE", SIGPIPE, "", 0, SIGPIPE},
        SignalCase{"SIGXFSZ", SIGXFSZ, "", 0, SIGXFSZ},
        SignalCase{"SIGRTMIN", SIGRTMIN, "", 0, SIGRTMIN}),
    [](const ::testing::TestParamInfo<SignalCase>& param) {
      return std::string(param.param.name);
    });

// SIGKILL cannot be answered: the blocks reserved for the complete file stay
// past the end of the results file, which holds the completed records and
// no byte more.
TEST(SignalResponses, KillLeavesTheReservedBlocksPastTheEndAndNoByteMore) {
  WaitingRun run;
  ASSERT_TRUE(run.waiting());
  if (const std::string why = why_no_reservation_in(run.dir().path()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  run.send(SIGKILL);
  RunResult result = run.finish();
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(run.results(), records_before_the_signal());
  // The reservation covers the complete file, of which one block holds the
  // two records.
  const long complete = static_cast<long>(results_layout::file_bytes(waiting_run_atoms, true));
  EXPECT_GE(run.results_allocated_past_the_end() + 4096, complete);
  EXPECT_LE(run.results_allocated_past_the_end(), complete + 2 * 4096);
}

// A signal ignored when the run starts stays ignored: it is dropped, the run
// goes on waiting, and only the later SIGTERM is answered.
class SignalResponsesIgnoredAtStart : public ::testing::TestWithParam<int> {};

TEST_P(SignalResponsesIgnoredAtStart, LeaveTheSignalIgnored) {
  const int ignored = GetParam();
  WaitingRun run([ignored] { ::signal(ignored, SIG_IGN); });
  ASSERT_TRUE(run.waiting());
  if (under_emulation()) {
    std::printf(
        "not checked: the dispositions in /proc are the emulator's, which catches every "
        "signal itself\n");
  } else {
    EXPECT_TRUE(run.status_shows("SigIgn:", ignored));
    EXPECT_FALSE(run.status_shows("SigCgt:", ignored));
  }
  run.send(ignored);
  // A handled signal would end the run here; an ignored one leaves it in its read.
  EXPECT_TRUE(bounded_wait([&run, ignored] {
    return !run.status_shows("ShdPnd:", ignored) && !run.status_shows("SigPnd:", ignored) &&
           run.blocked_in_read();
  }));
  run.send(SIGTERM);
  RunResult result = run.finish();
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exit_code, 1);
  std::vector<std::string> lines = lines_of(result.err);
  ASSERT_GE(lines.size(), 2u) << result.err;
  EXPECT_EQ(lines[0], "gradpack: error (78): process killed (SIGTERM)");
  EXPECT_EQ(lines[1], listing_header());
  EXPECT_EQ(result.err.find("gradpack: ", 1), std::string::npos) << result.err;
  EXPECT_EQ(run.results(), records_before_the_signal());
}

std::string signal_name(const ::testing::TestParamInfo<int>& param) {
  return std::string("SIG") + ::sigabbrev_np(param.param);
}

INSTANTIATE_TEST_SUITE_P(InterruptAndQuit, SignalResponsesIgnoredAtStart,
                         ::testing::Values(SIGINT, SIGQUIT), signal_name);

// A signal without a diagnostic of its own is answered only when it is at its
// default action at start: nohup keeps SIGHUP ignored.
INSTANTIATE_TEST_SUITE_P(WithoutADiagnostic, SignalResponsesIgnoredAtStart,
                         ::testing::Values(SIGHUP, SIGUSR1, SIGPIPE), signal_name);

// A second signal while the first one is answered. The answer is held up
// inside the handler: standard error is a pipe filled up before the run
// starts, so the handler's write waits until the test reads.
void fill_standard_error() {
  const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
  ::fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
  while (::write(STDERR_FILENO, "x", 1) == 1) {
  }
  ::fcntl(STDERR_FILENO, F_SETFL, flags);
}

struct BusyCase {
  const char* name;
  int second;
  std::string written;  // after the filling
  int exit_code;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class SignalResponsesWhileBusy : public ::testing::TestWithParam<BusyCase> {};

TEST_P(SignalResponsesWhileBusy, SecondSignal) {
  const BusyCase& c = GetParam();
  WaitingRun run(fill_standard_error);
  ASSERT_TRUE(run.waiting());
  run.send(SIGINT);
  ASSERT_TRUE(bounded_wait([&run] { return run.blocked_writing_standard_error(); }));
  run.send(c.second);
  // Taken in while the answer waits: the write is interrupted before the
  // test reads anything, then the process waits in a write again.
  ASSERT_TRUE(bounded_wait([&run, &c] {
    return !run.status_shows("ShdPnd:", c.second) && !run.status_shows("SigPnd:", c.second) &&
           run.blocked_writing_standard_error();
  }));
  RunResult result = run.finish();
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exit_code, c.exit_code);
  const std::size_t filling = result.err.find_first_not_of('x');
  ASSERT_NE(filling, std::string::npos);
  const std::string written = result.err.substr(filling);
  EXPECT_TRUE(written.starts_with(c.written)) << written;
  EXPECT_EQ(written.find("gradpack: ", 1), std::string::npos) << written;
  EXPECT_EQ(run.results(), records_before_the_signal());
}

// What the answer to SIGINT writes when nothing cuts it short.
std::string sigint_answer() {
  return "gradpack: error (69): process interrupted (SIGINT)\n" + listing_header() + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    AfterSIGINT, SignalResponsesWhileBusy,
    ::testing::Values(
        // Ignored: the first answer goes on.
        BusyCase{"SIGTERM", SIGTERM, sigint_answer(), 1},
        // Signals without a diagnostic of their own are ignored too, and so
        // are SIGABRT and a real-time signal.
        BusyCase{"SIGHUP", SIGHUP, sigint_answer(), 1},
        BusyCase{"SIGUSR1", SIGUSR1, sigint_answer(), 1},
        BusyCase{"SIGPIPE", SIGPIPE, sigint_answer(), 1},
        BusyCase{"SIGABRT", SIGABRT, sigint_answer(), 1},
        BusyCase{"SIGRTMIN", SIGRTMIN, sigint_answer(), 1},
        // The answer itself has failed: the 174 line alone, at once.
        BusyCase{"SIGSEGV", SIGSEGV,
                 "gradpack: severe (174): SIGSEGV, segmentation fault occurred\n", 174}),
    [](const ::testing::TestParamInfo<BusyCase>& param) { return std::string(param.param.name); });

// From fail_run's entry on the run is ending as in a response: a signal that
// comes while its diagnostic waits on a full standard error is ignored, and
// the failure's own status and diagnostic are the last word.
class FailingRunWhileBusy : public ::testing::TestWithParam<int> {};

TEST_P(FailingRunWhileBusy, IgnoresALaterSignal) {
  const int second = GetParam();
  TempDir dir;  // no mol.engrad
  RunOptions options{.directory = dir.path()};
  options.in_child = [] {
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    fill_standard_error();
  };
  RunningGradpack running = start_gradpack({"out.txt", "1", "1"}, options);
  const pid_t pid = running.pid;
  auto writing_standard_error = [pid] { return sleeps_in_system_call(pid, "1 0x2 "); };
  const bool waiting = bounded_wait(writing_standard_error);
  if (waiting) {
    ::kill(pid, second);
    bounded_wait([pid, second, &writing_standard_error] {
      return !signal_set_shows(pid, "ShdPnd:", second).value_or(false) &&
             !signal_set_shows(pid, "SigPnd:", second).value_or(false) && writing_standard_error();
    });
  }
  RunResult result = finish_gradpack(running);
  ASSERT_TRUE(waiting) << "the diagnostic never waited on standard error";
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exit_code, 29);
  const std::string written =
      result.err.substr(std::min(result.err.size(), result.err.find_first_not_of('x')));
  EXPECT_EQ(diagnostic_lines(written),
            "gradpack: No such file or directory\n"
            "gradpack: severe (29): file not found, unit 10, file " +
                working_directory_of(dir.path()) + "/mol.engrad\n");
  EXPECT_EQ(written.find("gradpack: ", written.find("(29)")), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(LaterSignals, FailingRunWhileBusy,
                         ::testing::Values(SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGHUP, SIGPIPE,
                                           SIGUSR1),
                         signal_name);

// Two requests in quick succession: the first one's response runs to its end
// and the second is ignored. Where the first comes with the lower number the
// two may even be pending together (the kernel then takes the lower number
// first, among signals that are not faults): the gap is counted from sending
// the first. Otherwise the gap is
// counted from the moment the first was taken in, the window in which the
// second could once interrupt the first before it marked itself busy.
struct PairCase {
  const char* name;
  int first;
  int second;
  std::string diagnostic;  // the first one's
  int exit_code;           // when the process exits
  int ended_by;            // when a signal ends it
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class SignalPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(SignalPairs, TheFirstWins) {
  const PairCase& c = GetParam();
  for (int gap_us : {0, 5, 20, 50, 100, 200, 500, 1000}) {
    const std::string trial = std::string(c.name) + " " + std::to_string(gap_us) + " us apart";
    WaitingRun run;
    ASSERT_TRUE(run.waiting()) << trial;
    run.send(c.first);
    if (c.second < c.first) {
      ASSERT_TRUE(bounded_wait([&run, &c] {
        return !run.status_shows("ShdPnd:", c.first) && !run.status_shows("SigPnd:", c.first);
      })) << trial;
    }
    if (gap_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
    run.send(c.second);
    RunResult result = run.finish();
    if (c.ended_by == 0) {
      EXPECT_TRUE(result.exited) << trial << ": ended by signal " << result.signal;
      EXPECT_EQ(result.exit_code, c.exit_code) << trial;
    } else {
      EXPECT_FALSE(result.exited) << trial << ": exit status " << result.exit_code;
      EXPECT_EQ(result.signal, c.ended_by) << trial;
    }
    std::vector<std::string> lines = lines_of(result.err);
    ASSERT_GE(lines.size(), 2u) << trial << "\n" << result.err;
    EXPECT_EQ(lines[0], c.diagnostic) << trial;
    EXPECT_EQ(lines[1], listing_header()) << trial;
    EXPECT_EQ(result.err.find("gradpack: ", 1), std::string::npos) << trial << "\n" << result.err;
    EXPECT_EQ(run.results(), records_before_the_signal()) << trial;
  }
}

const std::string interrupted_line = "gradpack: error (69): process interrupted (SIGINT)";
const std::string terminated_line = "gradpack: error (78): process killed (SIGTERM)";
const std::string quit_line = "gradpack: error (79): process quit (SIGQUIT)";

INSTANTIATE_TEST_SUITE_P(
    Requests, SignalPairs,
    ::testing::Values(PairCase{"SIGINT_then_SIGTERM", SIGINT, SIGTERM, interrupted_line, 1, 0},
                      PairCase{"SIGTERM_then_SIGINT", SIGTERM, SIGINT, terminated_line, 1, 0},
                      PairCase{"SIGINT_then_SIGQUIT", SIGINT, SIGQUIT, interrupted_line, 1, 0},
                      PairCase{"SIGQUIT_then_SIGINT", SIGQUIT, SIGINT, quit_line, 0, SIGABRT}),
    [](const ::testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

// SIGSEGV while the response to a request waits on a full standard error:
// the records completed in the results block were handed over before that
// wait, and neither response writes one twice. In a child of the test, which
// builds records itself so that they are still in the block when the
// request comes.
constexpr int records_in_the_block = 10;

[[noreturn]] void publish_records_then_interrupt(const std::string& results_path, int err_fd) {
  ::dup2(err_fd, STDERR_FILENO);
  ::close(err_fd);
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  fill_standard_error();
  gradpack::install_signal_responses();
  gradpack::open_channel(gradpack::results_channel, results_path, gradpack::Disposition::replace);
  gradpack::ValueStatement statement(3);
  // One value more than the whole records: the last record is still open.
  for (int i = 0; i < 3 * records_in_the_block + 1; ++i) statement.put(i + 0.5);
  ::kill(::getpid(), SIGINT);
  for (;;) ::pause();
}

std::string records_of_the_block() {
  std::string text;
  for (int record = 0; record < records_in_the_block; ++record) {
    text += record_of({3 * record + 0.5, 3 * record + 1.5, 3 * record + 2.5});
  }
  return text;
}

TEST(SignalResponses, LateFaultKeepsTheHandedOverRecords) {
  TempDir dir;
  const std::string results_path = dir.file("out.txt");
  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(err_pipe[0]);
    publish_records_then_interrupt(results_path, err_pipe[1]);
  }
  ::close(err_pipe[1]);
  const std::string expected = records_of_the_block();
  auto results = [&results_path] {
    try {
      return read_file(results_path);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  auto writing_standard_error = [child] { return sleeps_in_system_call(child, "1 0x2 "); };
  const bool handed_over =
      bounded_wait([&] { return results() == expected && writing_standard_error(); });
  if (handed_over) {
    ::kill(child, SIGSEGV);
    // Taken in before the test reads anything: then the late response waits
    // in its own write.
    bounded_wait([&] {
      const bool pending = signal_set_shows(child, "ShdPnd:", SIGSEGV).value_or(true);
      return !pending && writing_standard_error();
    });
  }
  std::string err;
  char chunk[65536];
  for (ssize_t got; (got = ::read(err_pipe[0], chunk, sizeof chunk)) > 0;) {
    err.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(handed_over) << "the response did not hand the block over before writing: "
                           << results().size() << " bytes";
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 174);
  const std::string written = err.substr(std::min(err.size(), err.find_first_not_of('x')));
  std::vector<std::string> lines = lines_of(written);
  ASSERT_GE(lines.size(), 3u) << written;
  EXPECT_EQ(lines[0], "gradpack: severe (174): SIGSEGV, segmentation fault occurred");
  EXPECT_EQ(lines[1], listing_header());
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_TRUE(is_listing_row(lines[i])) << lines[i];
  EXPECT_EQ(written.find("gradpack: ", 1), std::string::npos) << written;
  EXPECT_EQ(results(), expected);
}

// In a child of the test: the handler of all seven signals, on the
// alternate stack, restarting system calls.
void install_and_report_setup() {
  gradpack::install_signal_responses();
  stack_t stack{};
  if (::sigaltstack(nullptr, &stack) != 0 || (stack.ss_flags & SS_DISABLE) != 0 ||
      stack.ss_size != 81920) {
    std::fprintf(stderr, "alternate stack: flags %d, size %zu\n", stack.ss_flags, stack.ss_size);
    ::_exit(1);
  }
  void (*handler)(int, siginfo_t*, void*) = nullptr;
  for (int signal_number : {SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGILL, SIGFPE}) {
    struct sigaction action {};
    ::sigaction(signal_number, nullptr, &action);
    const int flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    if ((action.sa_flags & flags) != flags || action.sa_sigaction == nullptr ||
        (handler != nullptr && action.sa_sigaction != handler)) {
      std::fprintf(stderr, "signal %d: flags %#x\n", signal_number, action.sa_flags);
      ::_exit(1);
    }
    handler = action.sa_sigaction;
  }
  ::_exit(0);
}

TEST(SignalResponsesDeathTest, OneHandlerOnTheAlternateStack) {
  EXPECT_EXIT(install_and_report_setup(), ::testing::ExitedWithCode(0), "^$");
}

// The row that the table gives `signal_number`: the first that covers it.
const SignalPolicy* row_in_the_table(int signal_number) {
  for (const SignalPolicy& policy : signal_policies()) {
    const bool covered = policy.covers == Covers::one_signal
                             ? policy.signal == signal_number
                             : signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
    if (covered) return &policy;
  }
  return nullptr;
}

// In a child of the test: after the installation, every signal number reads
// the row the table gives it, and a few rows are the ones the responses
// stand on.
void install_and_report_rows() {
  gradpack::install_signal_responses();
  int mismatches = 0;
  for (int signal_number = 0; signal_number <= SIGRTMAX + 1; ++signal_number) {
    if (policy_of(signal_number) != row_in_the_table(signal_number)) {
      std::fprintf(stderr, "signal %d: not the table's row\n", signal_number);
      ++mismatches;
    }
  }
  const SignalPolicy* segv = policy_of(SIGSEGV);
  const SignalPolicy* last_real_time = policy_of(SIGRTMAX);
  if (segv == nullptr || segv->number != failure_number::segmentation_fault ||
      last_real_time == nullptr || last_real_time->covers != Covers::real_time_range ||
      policy_of(SIGKILL) != nullptr || policy_of(SIGCHLD) != nullptr ||
      policy_of(SIGRTMIN - 1) != nullptr) {
    std::fprintf(stderr, "rows of SIGSEGV, SIGRTMAX, SIGKILL, SIGCHLD or below SIGRTMIN\n");
    ++mismatches;
  }
  ::_exit(mismatches == 0 ? 0 : 1);
}

TEST(SignalResponsesDeathTest, InstallationGivesEverySignalTheTablesRow) {
  EXPECT_EXIT(install_and_report_rows(), ::testing::ExitedWithCode(0), "^$");
}

// In a child of the test: a signal found with a handler or ignored at start
// is left as it was; one at its default action gets the response.
void report_dispositions_left_as_found() {
  struct sigaction own {};
  own.sa_handler = [](int) {};
  ::sigaction(SIGUSR1, &own, nullptr);
  ::signal(SIGHUP, SIG_IGN);
  gradpack::install_signal_responses();
  struct sigaction after {};
  ::sigaction(SIGUSR1, nullptr, &after);
  if (after.sa_handler != own.sa_handler) {
    std::fprintf(stderr, "SIGUSR1: handler replaced\n");
    ::_exit(1);
  }
  ::sigaction(SIGHUP, nullptr, &after);
  if ((after.sa_flags & SA_SIGINFO) != 0 || after.sa_handler != SIG_IGN) {
    std::fprintf(stderr, "SIGHUP: no longer ignored\n");
    ::_exit(1);
  }
  ::sigaction(SIGUSR2, nullptr, &after);
  if ((after.sa_flags & SA_SIGINFO) == 0) {
    std::fprintf(stderr, "SIGUSR2: no response\n");
    ::_exit(1);
  }
  // A response holds, while it is entered, the signals that have one, and
  // not those left as they were.
  if (sigismember(&after.sa_mask, SIGTERM) != 1 || sigismember(&after.sa_mask, SIGHUP) != 0 ||
      sigismember(&after.sa_mask, SIGUSR1) != 0) {
    std::fprintf(stderr, "SIGUSR2: its response holds other signals on entry\n");
    ::_exit(1);
  }
  ::_exit(0);
}

TEST(SignalResponsesDeathTest, LeaveASignalHandledOrIgnoredAtStartAsItWas) {
  EXPECT_EXIT(report_dispositions_left_as_found(), ::testing::ExitedWithCode(0), "^$");
}

// A fault of the program itself while the run is ending is never ignored.
// Here fail_run meets one while it composes its diagnostic: the file label
// lies in memory that faults when it is read.
enum class FaultingLabel { past_the_end_of_a_file, unreadable };

[[noreturn]] void fail_with_a_faulting_label(FaultingLabel kind) {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* area = MAP_FAILED;
  if (kind == FaultingLabel::past_the_end_of_a_file) {
    // A shared mapping of an empty file: reading it raises SIGBUS.
    char path[] = "/tmp/gradpack-test-empty-XXXXXX";
    const int fd = ::mkstemp(path);
    ::unlink(path);
    area = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
  } else {
    area = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS,
                  -1, 0);
  }
  if (area == MAP_FAILED) ::_exit(2);
  gradpack::install_signal_responses();
  gradpack::fail_run(failure_number::file_not_found, 10,
                     std::string_view(static_cast<const char*>(area), 16));
}

TEST(SignalResponsesDeathTest, BusErrorWhileEndingEndsTheRunBySIGBUS) {
#ifdef GRADPACK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime handles SIGBUS itself, and a run leaves a handler found "
                  "at start in place";
#endif
  // Nothing from the program; the emulator reports a process ended by a
  // signal with a line of its own.
  const char* nothing = under_emulation()
                            ? "^(qemu: uncaught target signal 7 \\(Bus error\\) - core dumped\n)?$"
                            : "^$";
  EXPECT_EXIT(fail_with_a_faulting_label(FaultingLabel::past_the_end_of_a_file),
              ::testing::KilledBySignal(SIGBUS), nothing);
}

TEST(SignalResponsesDeathTest, SegmentationFaultWhileEndingEndsWith174) {
  EXPECT_EXIT(fail_with_a_faulting_label(FaultingLabel::unreadable), ::testing::ExitedWithCode(174),
              "^gradpack: severe \\(174\\): SIGSEGV, segmentation fault occurred\n");
}

// Real faults, raised by the code itself.
volatile int recursion_limit = 1 << 30;
int (*volatile next_level)(int) = nullptr;

int overflow_the_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth >= recursion_limit) return frame[0];
  frame[1] = static_cast<char>(next_level(depth + 1));
  return frame[1];
}

void overflow_the_stack_after_install() {
  gradpack::install_signal_responses();
  next_level = overflow_the_stack;
  overflow_the_stack(0);
}

// The architecture's own undefined instruction: on aarch64 the compiler's
// trap is a breakpoint (SIGTRAP), so the instruction is spelled out.
[[noreturn]] void execute_an_illegal_instruction() {
#if defined(__x86_64__)
  asm volatile("ud2");
#elif defined(__aarch64__)
  asm volatile("udf #0");
#endif
  __builtin_trap();
}

void execute_an_illegal_instruction_after_install() {
  gradpack::install_signal_responses();
  execute_an_illegal_instruction();
}

const std::string header_pattern = "Image +PC +Routine +Line +Source +\n";

TEST(SignalResponsesDeathTest, StackOverflowIsAnsweredOnTheAlternateStack) {
  EXPECT_EXIT(
      overflow_the_stack_after_install(), ::testing::ExitedWithCode(174),
      "^gradpack: severe \\(174\\): SIGSEGV, segmentation fault occurred\n" + header_pattern);
}

[[noreturn]] void break_the_stack_after_install() {
  gradpack::install_signal_responses();
  store_through_a_wild_stack_pointer();
}

// The walk of the stack faults at the broken frame: the listing ends there,
// with the one row it found, the interrupted code's.
TEST(SignalResponsesDeathTest, WildStackPointerEndsTheListingAtTheRowsFound) {
  EXPECT_EXIT(break_the_stack_after_install(), ::testing::ExitedWithCode(174),
              "^gradpack: severe \\(174\\): SIGSEGV, segmentation fault occurred\n" +
                  header_pattern + "[^\n]{17}  [0-9A-F]{16}  [^\n]{17}     Unknown  Unknown\n$");
}

TEST(SignalResponsesDeathTest, IllegalInstructionEndsWith168) {
  EXPECT_EXIT(
      execute_an_illegal_instruction_after_install(), ::testing::ExitedWithCode(168),
      "^gradpack: severe \\(168\\): Program Exception - illegal instruction\n" + header_pattern);
}

}  // namespace
}  // namespace gradpack::testing
