// Results that go to a pipe, a FIFO or a device: the same bytes as a regular
// file, readers that stall or go away, and requests that land while records
// are being handed over one at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

std::string counts_name(int natoms, int order) {
  std::string name = "N";
  name += std::to_string(natoms);
  name += "_order";
  name += std::to_string(order);
  return name;
}

// Reads a FIFO in a thread of the test, as a caller's reader would: opened
// before or after the run starts, read to its end. A slow reader pauses after
// every 64 KiB, so that the run meets a full FIFO again and again.
class FifoReader {
 public:
  FifoReader(const std::string& path, bool slow) : path_(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    reader_ = std::thread([this, path, slow] {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      opened_ = true;
      if (fd < 0) return;
      char chunk[65536];
      for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text_.append(chunk, static_cast<std::size_t>(got));
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ::close(fd);
    });
  }
  ~FifoReader() { finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Whether the run has opened the FIFO (its signal responses are in place
  // by then), waiting up to ten seconds.
  bool wait_until_opened() const {
    for (int attempt = 0; attempt < 10000 && !opened_; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return opened_;
  }

  // Everything the FIFO carried, once the writer has gone.
  const std::string& text() {
    finish();
    return text_;
  }

 private:
  void finish() {
    if (!reader_.joinable()) return;
    // A run that ended before it opened the FIFO leaves the reader waiting
    // in its open: a writer that comes and goes lets it see the end.
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    reader_.join();
  }

  std::string path_;
  std::atomic<bool> opened_{false};
  std::thread reader_;
  std::string text_;
};

struct Counts {
  int natoms;
  int order;
};

class StreamedResults : public ::testing::TestWithParam<Counts> {};

TEST_P(StreamedResults, CarryTheRegularFilesBytes) {
  const auto [natoms, order] = GetParam();
  TempDir dir;
  write_sample_inputs(dir.path(), natoms, order == 2);
  const std::vector<std::string> counts = {std::to_string(natoms), std::to_string(order)};
  auto args = [&counts](const std::string& results) {
    return std::vector<std::string>{results, counts[0], counts[1]};
  };

  RunResult regular = run_gradpack(args("out.txt"), {.directory = dir.path()});
  ASSERT_EQ(regular.exit_code, 0) << regular.err;
  const std::string reference = read_file(dir.file("out.txt"));
  ASSERT_EQ(reference, expected_results(natoms, order == 2));

  RunResult piped = run_gradpack(args("/dev/stdout"), {.directory = dir.path()});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_TRUE(piped.err.empty()) << piped.err;
  EXPECT_TRUE(piped.out == reference) << "pipe: " << piped.out.size() << " of " << reference.size();

  FifoReader reader(dir.file("results.fifo"), true);
  RunResult fifo = run_gradpack(args("results.fifo"), {.directory = dir.path()});
  EXPECT_EQ(fifo.exit_code, 0) << fifo.err;
  EXPECT_TRUE(reader.text() == reference)
      << "FIFO: " << reader.text().size() << " of " << reference.size();

  // A device keeps nothing to compare; what the run handed it is counted.
  RunResult device = run_gradpack(args("/dev/null"), {.directory = dir.path()});
  EXPECT_EQ(device.exit_code, 0) << device.err;
  EXPECT_EQ(device.written_bytes, static_cast<long>(reference.size()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamedResults,
                         ::testing::Values(Counts{0, 1}, Counts{1, 1}, Counts{2, 1}, Counts{3, 1},
                                           Counts{50, 1}, Counts{1000, 1}, Counts{0, 2},
                                           Counts{1, 2}, Counts{2, 2}, Counts{3, 2}, Counts{50, 2},
                                           Counts{1000, 2}),
                         [](const ::testing::TestParamInfo<Counts>& param) {
                           return counts_name(param.param.natoms, param.param.order);
                         });

// A reader that reads the first bytes and goes away ends the run the way it
// ends any filter: by SIGPIPE, or with 38 and the OS error line where SIGPIPE
// is ignored. The run must not go on writing into a pipe nobody reads.
TEST(StreamedResults, ReaderThatGoesAwayEndsTheRun) {
  TempDir dir;
  const int natoms = 100;  // far more results than a pipe holds
  write_sample_inputs(dir.path(), natoms);
  const std::string complete = expected_results(natoms, true);
  for (bool sigpipe_ignored : {false, true}) {
    RunOptions options{.directory = dir.path()};
    if (sigpipe_ignored) options.in_child = [] { ::signal(SIGPIPE, SIG_IGN); };
    RunningGradpack running = start_gradpack({"/dev/stdout", std::to_string(natoms), "2"}, options);
    char first[100];
    std::size_t got = 0;
    while (got < sizeof first) {
      const ssize_t n = ::read(running.out_fd, first + got, sizeof first - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(running.out_fd);
    running.out_fd = -1;
    RunResult result = finish_gradpack(running);
    EXPECT_EQ(std::string(first, got), complete.substr(0, 100));
    if (sigpipe_ignored) {
      EXPECT_EQ(result.exit_code, 38);
      EXPECT_EQ(diagnostic_lines(result.err),
                "gradpack: Broken pipe\n"
                "gradpack: severe (38): error during write, unit 11, file /dev/stdout\n");
    } else {
      EXPECT_FALSE(result.exited);
      EXPECT_EQ(result.signal, SIGPIPE);
      EXPECT_TRUE(result.err.empty()) << result.err;
    }
  }
}

// Whether the process ends within `seconds`; it is left unreaped.
bool ends_within(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct RequestCase {
  const char* name;
  int signal;
  std::string diagnostic;
  int exit_code;  // when the process exits
  int ended_by;   // when a signal ends it
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

const RequestCase interrupt{"SIGINT", SIGINT,
                            "gradpack: error (69): process interrupted (SIGINT)\n", 1, 0};
const RequestCase termination{"SIGTERM", SIGTERM,
                              "gradpack: error (78): process killed (SIGTERM)\n", 1, 0};
const RequestCase quit{"SIGQUIT", SIGQUIT, "gradpack: error (79): process quit (SIGQUIT)\n", -1,
                       SIGABRT};

void expect_ending(const RunResult& result, const RequestCase& request, const std::string& trial) {
  EXPECT_EQ(diagnostic_lines(result.err), request.diagnostic) << trial;
  if (request.ended_by != 0) {
    EXPECT_FALSE(result.exited) << trial;
    EXPECT_EQ(result.signal, request.ended_by) << trial;
  } else {
    EXPECT_TRUE(result.exited) << trial << ": signal " << result.signal;
    EXPECT_EQ(result.exit_code, request.exit_code) << trial;
  }
}

class StalledReader : public ::testing::TestWithParam<RequestCase> {};

// The results pipe is full and nobody reads it: a request still ends the run
// at once, and what the pipe holds is whole records.
TEST_P(StalledReader, RequestEndsTheRun) {
  const RequestCase& request = GetParam();
  TempDir dir;
  const int natoms = 100;
  write_sample_inputs(dir.path(), natoms);
  RunOptions options{.directory = dir.path(), .in_child = without_core_files};
  RunningGradpack running = start_gradpack({"/dev/stdout", std::to_string(natoms), "2"}, options);
  ASSERT_TRUE(wait_until_catching(running.pid, request.signal));
  // Full: within a page of its capacity (records do not fill a page
  // exactly), and no longer growing.
  const int capacity = ::fcntl(running.out_fd, F_GETPIPE_SZ);
  int unread = 0;
  int before = -1;
  for (int attempt = 0; attempt < 2000 && (unread + 4096 <= capacity || unread != before);
       ++attempt) {
    before = unread;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::ioctl(running.out_fd, FIONREAD, &unread);
  }
  ASSERT_GT(unread + 4096, capacity) << "the results pipe never filled";
  ::kill(running.pid, request.signal);
  const bool ended = ends_within(running.pid, 10);
  if (!ended) ::kill(running.pid, SIGKILL);
  RunResult result = finish_gradpack(running);
  ASSERT_TRUE(ended) << "the run went on waiting for the reader";
  expect_ending(result, request, request.name);
  EXPECT_TRUE(is_whole_record_prefix(result.out, expected_results(natoms, true)));
}

INSTANTIATE_TEST_SUITE_P(Requests, StalledReader, ::testing::Values(interrupt, termination, quit),
                         [](const ::testing::TestParamInfo<RequestCase>& param) {
                           return std::string(param.param.name);
                         });

// Requests at random moments of a run whose results a FIFO carries to a
// reader: the reader gets whole records, none of them twice.
TEST(StreamedResults, RequestsAtRandomMomentsLeaveWholeRecordsOnce) {
  TempDir dir;
  const int natoms = 150;
  write_sample_inputs(dir.path(), natoms);
  const std::string complete = expected_results(natoms, true);
  const std::vector<std::string> args = {"results.fifo", std::to_string(natoms), "2"};
  RunOptions options{.directory = dir.path(), .in_child = without_core_files};
#ifdef GRADPACK_SANITIZED
  options.extra_env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  long run_time = 0;
  {
    FifoReader reader(dir.file("results.fifo"), false);
    run_time = run_time_of(args, options);
    ASSERT_GE(run_time, 0);
    ASSERT_EQ(reader.text(), complete);
    ::unlink(dir.file("results.fifo").c_str());
  }
  const RequestCase requests[] = {interrupt, termination, quit};
  std::mt19937 random(20261224);
  int interrupted = 0;
  for (int trial = 0; trial < 45; ++trial) {
    const RequestCase& request = requests[trial % 3];
    const std::string label = "trial " + std::to_string(trial) + " " + request.name;
    FifoReader reader(dir.file("results.fifo"), false);
    RunningGradpack running = start_gradpack(args, options);
    // Not the signal mask in /proc: an emulator catches every signal itself.
    ASSERT_TRUE(reader.wait_until_opened()) << label;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (run_time + 1)));
    ::kill(running.pid, request.signal);
    RunResult result = finish_gradpack(running);
    const std::string& carried = reader.text();
    ::unlink(dir.file("results.fifo").c_str());
    if (result.exited && result.exit_code == 0) {
      EXPECT_EQ(carried, complete) << label;
      continue;
    }
    ++interrupted;
    expect_ending(result, request, label);
    EXPECT_TRUE(is_whole_record_prefix(carried, complete))
        << label << ": " << carried.size() << " bytes";
  }
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace gradpack::testing
