// The signal responses: through the built binary, interrupted while it waits
// for more of mol.engrad in a read, and in-process for faults and the setup.
#include "failure/signal_responses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "listing_lines.h"
#include "test_support.h"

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

// gradpack converting two atoms from a FIFO named mol.engrad: it has written
// the energy record and atom 1's gradient record, and waits inside a read
// for atom 2.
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
    running_ = start_gradpack({"out.txt", "2", "1"}, options);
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
             status.st_size == static_cast<off_t>(records_before_the_signal().size()) &&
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

  // Whether `signal_number` is in the signal set that the process's status
  // shows under `field` ("SigIgn:", "SigCgt:", "ShdPnd:", ...).
  bool status_shows(const char* field, int signal_number) const {
    std::string status;
    try {
      status = read_file("/proc/" + std::to_string(running_.pid) + "/status");
    } catch (const std::exception&) {
      return false;
    }
    std::size_t at = status.find(std::string("\n") + field);
    if (at == std::string::npos) return false;
    const unsigned long long set = std::stoull(status.substr(at + 1 + std::strlen(field)), nullptr, 16);
    return (set >> (signal_number - 1) & 1) != 0;
  }

  // The process sleeps in read(2), system call 0.
  bool blocked_in_read() const { return blocked_in_system_call("0 "); }
  // The process sleeps in a write(2), system call 1, to standard error.
  bool blocked_writing_standard_error() const { return blocked_in_system_call("1 0x2 "); }

 private:
  // The system call the process sleeps in, with its first arguments, begins
  // with `call`.
  bool blocked_in_system_call(std::string_view call) const {
    FILE* file = std::fopen(("/proc/" + std::to_string(running_.pid) + "/syscall").c_str(), "r");
    if (file == nullptr) return false;
    char text[64] = {};
    const bool in_call = std::fgets(text, sizeof text, file) != nullptr &&
                         std::string_view(text).starts_with(call);
    std::fclose(file);
    return in_call;
  }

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
  // The listing begins where the signal found the run: in the C library's read.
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
        SignalCase{"SIGILL", SIGILL, "gradpack: severe (168): Program Exception - illegal instruction",
                   168, 0},
        SignalCase{"SIGFPE", SIGFPE, "", 0, SIGFPE}),
    [](const ::testing::TestParamInfo<SignalCase>& param) { return std::string(param.param.name); });

// A signal ignored when the run starts stays ignored: it is dropped, the run
// goes on waiting, and only the later SIGTERM is answered.
class SignalResponsesIgnoredAtStart : public ::testing::TestWithParam<int> {};

TEST_P(SignalResponsesIgnoredAtStart, LeaveTheSignalIgnored) {
  const int ignored = GetParam();
  WaitingRun run([ignored] { ::signal(ignored, SIG_IGN); });
  ASSERT_TRUE(run.waiting());
  EXPECT_TRUE(run.status_shows("SigIgn:", ignored));
  EXPECT_FALSE(run.status_shows("SigCgt:", ignored));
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

INSTANTIATE_TEST_SUITE_P(InterruptAndQuit, SignalResponsesIgnoredAtStart,
                         ::testing::Values(SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGINT ? "SIGINT" : "SIGQUIT");
                         });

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

INSTANTIATE_TEST_SUITE_P(
    AfterSIGINT, SignalResponsesWhileBusy,
    ::testing::Values(
        // Ignored: the first answer goes on.
        BusyCase{"SIGTERM", SIGTERM,
                 "gradpack: error (69): process interrupted (SIGINT)\n" + listing_header() + "\n", 1},
        // The answer itself has failed: the 174 line alone, at once.
        BusyCase{"SIGSEGV", SIGSEGV, "gradpack: severe (174): SIGSEGV, segmentation fault occurred\n",
                 174}),
    [](const ::testing::TestParamInfo<BusyCase>& param) { return std::string(param.param.name); });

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

void execute_an_illegal_instruction_after_install() {
  gradpack::install_signal_responses();
  __builtin_trap();
}

const std::string header_pattern = "Image +PC +Routine +Line +Source +\n";

TEST(SignalResponsesDeathTest, StackOverflowIsAnsweredOnTheAlternateStack) {
  EXPECT_EXIT(overflow_the_stack_after_install(), ::testing::ExitedWithCode(174),
              "^gradpack: severe \\(174\\): SIGSEGV, segmentation fault occurred\n" + header_pattern);
}

TEST(SignalResponsesDeathTest, IllegalInstructionEndsWith168) {
  EXPECT_EXIT(execute_an_illegal_instruction_after_install(), ::testing::ExitedWithCode(168),
              "^gradpack: severe \\(168\\): Program Exception - illegal instruction\n" +
                  header_pattern);
}

}  // namespace
}  // namespace gradpack::testing
