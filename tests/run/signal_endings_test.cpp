// Signals that end a run without a diagnostic of their own, and the limits
// that send them: the completed records reach the file first, and the run
// still ends by that very signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

long size_of(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

std::string name_of_signal(int signal_number) {
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
    return signal_number == SIGRTMIN ? "SIGRTMIN"
           : signal_number == SIGRTMAX
               ? "SIGRTMAX"
               : "SIGRTMIN_plus_" + std::to_string(signal_number - SIGRTMIN);
  }
  const char* abbreviation = ::sigabbrev_np(signal_number);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : "signal" + std::to_string(signal_number);
}

// Why a signal is not sent under the emulator or the sanitizers; empty when
// it is.
std::string why_not_sent(int signal_number) {
  if (under_emulation() && signal_number == SIGFPE) {
    return "the emulator itself dies by SIGSEGV, now and then, when a SIGFPE sent from outside "
           "meets a program with a handler for it (a six-line program shows it too)";
  }
  if (under_emulation() && signal_number >= 63) {
    return "the emulator cannot deliver signals 63 and 64: it keeps the host's last real-time "
           "signals for itself";
  }
#ifdef GRADPACK_SANITIZED
  if (signal_number == SIGBUS) {
    return "the sanitizer runtime handles SIGBUS itself, and a run leaves a handler found at "
           "start in place";
  }
#endif
  return "";
}

// Every signal whose default action ends the process and that has no
// diagnostic of its own: sent from outside, each ends the run by itself.
std::vector<int> signals_without_a_diagnostic() {
  std::vector<int> signals = {SIGHUP,  SIGTRAP,   SIGBUS,  SIGUSR1, SIGUSR2,   SIGPIPE,
                              SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                              SIGIO,   SIGPWR,    SIGSYS,  SIGFPE};
  for (int real_time :
       {SIGRTMIN, SIGRTMIN + 1, (SIGRTMIN + SIGRTMAX) / 2, SIGRTMAX - 1, SIGRTMAX}) {
    signals.push_back(real_time);
  }
  return signals;
}

class SignalsWithoutADiagnostic : public ::testing::TestWithParam<int> {};

// The run is stopped at a random moment in its own code while it writes the
// Hessian records and the bytes it has written so far are read; then the
// signal comes. The
// file holds at least those bytes, as whole records; and in some trials more
// than the writes had handed over: the completed records of the block.
TEST_P(SignalsWithoutADiagnostic, HandOverTheCompletedRecordsThenEndTheRunByThemselves) {
  const int signal_number = GetParam();
  if (const std::string why = why_not_sent(signal_number); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const int natoms = 900;
  write_sample_inputs(dir.path(), natoms);
  const std::string complete = expected_results(natoms, true);
  // Energy, gradient, polarizability and dipole-derivative records.
  const long hessian_begins =
      static_cast<long>(expected_results(natoms, false).size()) + (2 + 3 * natoms) * 61;
  const std::vector<std::string> args = {"out.txt", std::to_string(natoms), "2"};
  RunOptions options{.directory = dir.path(), .in_child = without_core_files};
  std::mt19937 random(static_cast<unsigned>(20261225 + signal_number));
  int beyond = 0;
  int ended = 0;
  int in_own_code = 0;
  // A stop that lands in a system call (a write, most often) finds nothing
  // but what has been written, so each trial lets the run go on a little
  // and stops it again until a stop lands in the run's own code, where the
  // block's completed records are held. Three such trials, or more until
  // one has found records beyond the writes.
  for (int trial = 0; trial < 20 && !(trial >= 3 && beyond > 0); ++trial) {
    const std::string label = "trial " + std::to_string(trial);
    ::unlink(dir.file("out.txt").c_str());
    RunningGradpack running = start_gradpack(args, options);
    for (int attempt = 0; attempt < 200000 && size_of(dir.file("out.txt")) <= hessian_begins;
         ++attempt) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    bool stopped_in_own_code = false;
    for (int stop = 0; stop < 200 && !stopped_in_own_code; ++stop) {
      if (stop > 0) ::kill(running.pid, SIGCONT);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (stop == 0 ? 10000 : 2000)));
      ::kill(running.pid, SIGSTOP);
      char state = process_state(running.pid);
      for (int attempt = 0; attempt < 10000 && state != 'T' && state != 'Z'; ++attempt) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        state = process_state(running.pid);
      }
      if (state != 'T') break;  // the run has ended
      // Stopped on its way out of a system call, the process shows that
      // call's number; stopped in its own code, -1.
      stopped_in_own_code = sleeps_in_system_call(running.pid, "-1 ");
    }
    in_own_code += stopped_in_own_code ? 1 : 0;
    const long written_at_the_stop = written_bytes_of(running.pid);
    ::kill(running.pid, signal_number);
    ::kill(running.pid, SIGCONT);
    RunResult result = finish_gradpack(running);
    const std::string results = read_file(dir.file("out.txt"));
    if (result.exited && result.exit_code == 0) {
      // The stop came after the last record.
      EXPECT_EQ(results, complete) << label;
      continue;
    }
    ++ended;
    EXPECT_FALSE(result.exited) << label << ": exit status " << result.exit_code;
    EXPECT_EQ(result.signal, signal_number) << label;
    EXPECT_EQ(result.err, "") << label;
    EXPECT_TRUE(is_whole_record_prefix(results, complete)) << label << ": " << results.size();
    EXPECT_GE(static_cast<long>(results.size()), written_at_the_stop) << label;
    EXPECT_EQ(allocated_past_the_end(dir.file("out.txt")), 0) << label;
    if (static_cast<long>(results.size()) > written_at_the_stop) ++beyond;
  }
  EXPECT_GT(ended, 0);
  EXPECT_GT(beyond, 0) << "no trial found completed records beyond what had been written ("
                       << in_own_code << " of the trials stopped the run in its own code)";
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SignalsWithoutADiagnostic,
                         ::testing::ValuesIn(signals_without_a_diagnostic()),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return name_of_signal(param.param);
                         });

// A real soft CPU-time limit: the child spends most of it before it starts
// the run, and the kernel sends SIGXCPU while the run converts. A run that
// gets through before the limit is tried again with less of it left.
TEST(SignalEndings, SoftCpuLimitEndsTheRunBySIGXCPUWithWholeRecords) {
  TempDir dir;
  const int natoms = 900;
  write_sample_inputs(dir.path(), natoms);
  const std::string complete = expected_results(natoms, true);
  RunResult result;
  for (long spent_ms : {900, 950, 975, 990}) {
    RunOptions options{.directory = dir.path()};
    options.in_child = [spent_ms] {
      without_core_files();
      rlimit limit{1, RLIM_INFINITY};
      ::setrlimit(RLIMIT_CPU, &limit);
      timespec used{};
      do {
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
      } while (used.tv_sec == 0 && used.tv_nsec < spent_ms * 1'000'000);
    };
    ::unlink(dir.file("out.txt").c_str());
    result = run_gradpack({"out.txt", std::to_string(natoms), "2"}, options);
    if (!result.exited) break;
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(read_file(dir.file("out.txt")), complete);
  }
  ASSERT_FALSE(result.exited) << "every run got through before the limit";
  EXPECT_EQ(result.signal, SIGXCPU);
  EXPECT_EQ(result.err, "");
  const std::string results =
      file_exists(dir.file("out.txt")) ? read_file(dir.file("out.txt")) : "";
  EXPECT_TRUE(is_whole_record_prefix(results, complete)) << results.size();
  EXPECT_EQ(static_cast<long>(results.size()), result.written_bytes);
}

// A file-size limit that falls inside a record, with SIGXFSZ at its default
// action (the run ends by it) or ignored (the write fails with 38), on the
// temporary directory's file system and on a tmpfs (which answers a
// reservation past the limit with SIGXFSZ before any record is written).
// Either way the file is cut back to the last whole record below the limit,
// with no block past it; a limit of exactly the complete size lets the run
// complete.
struct FileSizeCase {
  const char* name;
  bool sigxfsz_ignored;
  bool on_tmpfs;
};

void PrintTo(const FileSizeCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<FileSizeCase> {};

TEST_P(FileSizeLimit, LeavesWholeRecordsUpToTheLimit) {
  const FileSizeCase& c = GetParam();
  TempDir dir;
  std::unique_ptr<SmallFileSystem> small;
  std::string results_name = "out.txt";
  if (c.on_tmpfs) {
    small = std::make_unique<SmallFileSystem>(dir.file("small"), "size=16m");
    if (!small->mounted()) GTEST_SKIP() << small->reason();
    results_name = "small/out.txt";
  }
  const std::string results_path = dir.file(results_name);
  const int natoms = 100;
  write_sample_inputs(dir.path(), natoms);
  const std::string complete = expected_results(natoms, true);
  const std::string cwd = working_directory_of(dir.path());
  std::mt19937 random(20261226);
  std::vector<long> limits;
  // Within the Hessian records and short of the end, seldom on a record's end.
  for (int trial = 0; trial < 6; ++trial) {
    limits.push_back(100'000 + static_cast<long>(random() % (complete.size() - 200'000)));
  }
  limits.push_back(static_cast<long>(complete.size()) - 1);
  limits.push_back(static_cast<long>(complete.size()));
  for (const long limit : limits) {
    const std::string label = "limit " + std::to_string(limit);
    RunOptions options{.directory = dir.path()};
    const bool ignored = c.sigxfsz_ignored;
    options.in_child = [limit, ignored] {
      without_core_files();
      rlimit size_limit{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      ::setrlimit(RLIMIT_FSIZE, &size_limit);
      if (ignored) ::signal(SIGXFSZ, SIG_IGN);
    };
    RunResult result = run_gradpack({results_name, std::to_string(natoms), "2"}, options);
    const std::string results = read_file(results_path);
    EXPECT_EQ(allocated_past_the_end(results_path), 0) << label;
    if (limit == static_cast<long>(complete.size())) {
      EXPECT_EQ(result.exit_code, 0) << label << ": " << result.err;
      EXPECT_EQ(results, complete) << label;
      continue;
    }
    if (c.sigxfsz_ignored) {
      EXPECT_TRUE(result.exited) << label << ": signal " << result.signal;
      EXPECT_EQ(result.exit_code, 38) << label;
      EXPECT_EQ(diagnostic_lines(result.err),
                "gradpack: File too large\ngradpack: severe (38): error during write, unit 11, "
                "file " +
                    cwd + "/" + results_name + "\n")
          << label;
    } else {
      EXPECT_FALSE(result.exited) << label << ": exit status " << result.exit_code;
      EXPECT_EQ(result.signal, SIGXFSZ) << label;
      EXPECT_EQ(result.err, "") << label;
    }
    EXPECT_TRUE(is_whole_record_prefix(results, complete)) << label << ": " << results.size();
    EXPECT_LE(static_cast<long>(results.size()), limit) << label;
    // Every record wholly below the limit is there.
    EXPECT_GT(static_cast<long>(results.size()) + 61, limit) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(FileSizeSignal, FileSizeLimit,
                         ::testing::Values(FileSizeCase{"AtItsDefaultAction", false, false},
                                           FileSizeCase{"Ignored", true, false},
                                           FileSizeCase{"AtItsDefaultActionOnTmpfs", false, true},
                                           FileSizeCase{"IgnoredOnTmpfs", true, true}),
                         [](const ::testing::TestParamInfo<FileSizeCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace gradpack::testing
