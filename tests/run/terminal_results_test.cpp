// A results file that is a terminal whose reader does not keep up: a signal
// while the run waits for room leaves whole records, and a run without a
// controlling terminal never takes the results terminal as its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

// Waits until the terminal holds output that nobody reads and it no longer
// grows: the run waits for room.
bool wait_until_full(const PseudoTerminal& terminal) {
  int before = -1;
  int steady = 0;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int unread = terminal.unread();
    steady = unread > 0 && unread == before ? steady + 1 : 0;
    if (steady == 5) return true;
    before = unread;
  }
  return false;
}

// The controlling terminal's device number, field 7 of /proc/PID/stat; 0
// when the process has none.
long controlling_terminal_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::size_t at = text.rfind(')');
  if (at == std::string::npos) return -1;
  // After the name: state, parent, group, session, then the terminal.
  for (int field = 0; field < 5 && at != std::string::npos; ++field) at = text.find(' ', at + 1);
  return at == std::string::npos ? -1 : std::stol(text.substr(at + 1));
}

struct TerminalCase {
  const char* name;
  bool raw;
  int signal;
  std::string diagnostic;  // empty: nothing is written
  int exit_code;           // when the process exits
  int ended_by;            // when a signal ends it
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalResults : public ::testing::TestWithParam<TerminalCase> {};

// The terminal has taken part of a record when the signal comes; its reader
// comes back a moment later, well within the second that the ending waits
// for it, and finds the record whole.
TEST_P(TerminalResults, SignalWhileTheTerminalIsFullLeavesWholeRecords) {
  const TerminalCase& c = GetParam();
  TempDir dir;
  const int natoms = 50;
  write_sample_inputs(dir.path(), natoms);
  const std::string complete = expected_results(natoms, true);
  for (int trial = 0; trial < 5; ++trial) {
    const std::string label = "trial " + std::to_string(trial);
    PseudoTerminal terminal(c.raw);
    RunningGradpack running =
        start_gradpack({terminal.name(), std::to_string(natoms), "2"},
                       {.directory = dir.path(), .in_child = without_core_files});
    terminal.close_terminal_side();
    ASSERT_TRUE(wait_until_full(terminal)) << label << ": the terminal never filled";
    ::kill(running.pid, c.signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string shown = terminal.read_to_the_end();
    RunResult result = finish_gradpack(running);
    if (c.ended_by != 0) {
      EXPECT_FALSE(result.exited) << label << ": exit status " << result.exit_code;
      EXPECT_EQ(result.signal, c.ended_by) << label;
    } else {
      EXPECT_TRUE(result.exited) << label << ": signal " << result.signal;
      EXPECT_EQ(result.exit_code, c.exit_code) << label;
    }
    EXPECT_EQ(diagnostic_lines(result.err), c.diagnostic) << label;
    EXPECT_FALSE(shown.empty()) << label;
    EXPECT_TRUE(is_whole_record_prefix(shown, complete))
        << label << ": " << shown.size() << " bytes, ending "
        << shown.substr(shown.size() < 30 ? 0 : shown.size() - 30);
  }
}

const std::string interrupted_line = "gradpack: error (69): process interrupted (SIGINT)\n";

INSTANTIATE_TEST_SUITE_P(
    Modes, TerminalResults,
    ::testing::Values(TerminalCase{"Cooked_SIGINT", false, SIGINT, interrupted_line, 1, 0},
                      TerminalCase{"Cooked_SIGUSR1", false, SIGUSR1, "", 0, SIGUSR1},
                      TerminalCase{"Raw_SIGINT", true, SIGINT, interrupted_line, 1, 0},
                      TerminalCase{"Raw_SIGUSR1", true, SIGUSR1, "", 0, SIGUSR1}),
    [](const ::testing::TestParamInfo<TerminalCase>& param) {
      return std::string(param.param.name);
    });

// Nobody reads the terminal again: the ending waits a second for it, no
// more, and leaves the record as the terminal took it.
TEST(TerminalResults, UnreadTerminalHoldsTheEndingNoLongerThanASecond) {
  TempDir dir;
  const int natoms = 50;
  write_sample_inputs(dir.path(), natoms);
  PseudoTerminal terminal(true);
  RunningGradpack running =
      start_gradpack({terminal.name(), std::to_string(natoms), "2"},
                     {.directory = dir.path(), .in_child = without_core_files});
  terminal.close_terminal_side();
  ASSERT_TRUE(wait_until_full(terminal));
  ::kill(running.pid, SIGTERM);
  bool ended = false;
  for (int attempt = 0; attempt < 1000 && !ended; ++attempt) {
    siginfo_t info{};
    ended =
        ::waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == running.pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) ::kill(running.pid, SIGKILL);
  const std::string shown = terminal.read_to_the_end();
  RunResult result = finish_gradpack(running);
  ASSERT_TRUE(ended) << "the ending went on waiting for the terminal";
  EXPECT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(diagnostic_lines(result.err), "gradpack: error (78): process killed (SIGTERM)\n");
  const std::string complete = expected_results(natoms, true);
  EXPECT_EQ(complete.compare(0, shown.size(), shown), 0);
}

// A run started in a new session has no controlling terminal, and opening
// the results terminal does not give it one: the hangup then fails the
// write with 38, where a controlling terminal would end the run by SIGHUP.
TEST(TerminalResults, RunInANewSessionDoesNotTakeTheTerminal) {
  TempDir dir;
  const int natoms = 50;
  write_sample_inputs(dir.path(), natoms);
  PseudoTerminal terminal(false);
  RunOptions options{.directory = dir.path()};
  options.in_child = [] {
    without_core_files();
    ::setsid();
  };
  RunningGradpack running = start_gradpack({terminal.name(), std::to_string(natoms), "2"}, options);
  terminal.close_terminal_side();
  ASSERT_TRUE(wait_until_full(terminal));
  EXPECT_EQ(controlling_terminal_of(running.pid), 0);
  terminal.hang_up();
  RunResult result = finish_gradpack(running);
  EXPECT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exit_code, 38);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: Input/output error\ngradpack: severe (38): error during write, unit 11, "
            "file " +
                terminal.name() + "\n");
}

}  // namespace
}  // namespace gradpack::testing
