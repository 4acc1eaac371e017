// Inputs fed step by step through FIFOs, as a driver that streams its output
// feeds them: whenever the run waits for more input, the results file holds
// every record completed so far, and whatever ends the run then leaves them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

bool bounded_wait(const std::function<bool()>& ready) {
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The lines [first, last) of `text`, each with its line feed.
std::string lines_of(const std::string& text, std::size_t first, std::size_t last) {
  std::size_t begin = 0;
  for (std::size_t line = 0; line < first && begin != std::string::npos; ++line) {
    begin = text.find('\n', begin);
    if (begin != std::string::npos) ++begin;
  }
  std::size_t end = begin;
  for (std::size_t line = first; line < last && end != std::string::npos; ++line) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  if (begin == std::string::npos) return "";
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A run whose mol.engrad and mol.hess are FIFOs that the test writes. The
// test holds each one open for reading and writing, so the run never meets
// their end and waits in a read for whatever the test has not written yet.
class FedRun {
 public:
  FedRun() {
    for (const char* name : {"mol.engrad", "mol.hess"}) {
      if (::mkfifo(dir_.file(name).c_str(), 0600) != 0) return;
    }
    engrad_ = ::open(dir_.file("mol.engrad").c_str(), O_RDWR | O_CLOEXEC);
    hess_ = ::open(dir_.file("mol.hess").c_str(), O_RDWR | O_CLOEXEC);
  }

  // Starts the run; false when the FIFOs could not be made.
  bool start(int natoms, int order, const std::function<void()>& in_child = {},
             const std::string& results_name = "out.txt") {
    if (engrad_ < 0 || hess_ < 0) return false;
    results_name_ = results_name;
    RunOptions options{.directory = dir_.path()};
    options.in_child = [in_child] {
      without_core_files();
      if (in_child) in_child();
    };
    running_ =
        start_gradpack({results_name, std::to_string(natoms), std::to_string(order)}, options);
    started_ = true;
    return true;
  }

  ~FedRun() {
    if (started_ && !finished_) {
      ::kill(running_.pid, SIGKILL);
      finish();
    }
    for (int fd : {engrad_, hess_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  FedRun(const FedRun&) = delete;
  FedRun& operator=(const FedRun&) = delete;

  const TempDir& dir() const { return dir_; }

  void feed_engrad(const std::string& text) { feed(engrad_, text); }
  void feed_hess(const std::string& text) { feed(hess_, text); }

  // Whether the run has taken in everything written and sleeps in a read,
  // waiting for more: read(2) is system call 0.
  bool waits_for_input() const {
    return bounded_wait([this] {
      return unread(engrad_) == 0 && unread(hess_) == 0 &&
             sleeps_in_system_call(running_.pid, "0 ");
    });
  }

  // Whether the run ends by itself, with no more input.
  bool ends_by_itself() const {
    return bounded_wait([this] { return process_state(running_.pid) == 'Z'; });
  }

  std::string results() const { return read_file(dir_.file(results_name_)); }
  void send(int signal_number) const { ::kill(running_.pid, signal_number); }

  RunResult finish() {
    finished_ = true;
    return finish_gradpack(running_);
  }

 private:
  static void feed(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  static int unread(int fd) {
    int count = -1;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
  }

  TempDir dir_;
  std::string results_name_;
  int engrad_ = -1;
  int hess_ = -1;
  RunningGradpack running_;
  bool started_ = false;
  bool finished_ = false;
};

constexpr int fed_atoms = 2;

// One piece of the inputs, and how many results records are complete once
// the run has taken it in and waits for the next.
struct FeedStep {
  const char* name;
  bool hessian_file;
  std::size_t first_line;
  std::size_t last_line;  // past the piece; npos: to the file's end
  std::size_t records_complete;
};

// mol.engrad: 7 comment lines, the energy (line 8), 3 comment lines, then one
// component per line; mol.hess: its marker on line 8.
const FeedStep feed_steps[] = {
    {"Nothing", false, 0, 0, 0},
    {"UpToTheEnergy", false, 0, 8, 1},
    {"GradientHeaderAndTwoComponents", false, 8, 13, 1},
    {"FirstAtomsLastComponent", false, 13, 14, 2},
    // The run then writes the placeholders and waits in the first read of mol.hess.
    {"RestOfTheGradientFile", false, 14, std::string::npos, 1 + fed_atoms + 2 + 3 * fed_atoms},
    {"HessianUpToItsMarker", true, 0, 8, 1 + fed_atoms + 2 + 3 * fed_atoms},
};
constexpr std::size_t step_count = sizeof feed_steps / sizeof feed_steps[0];

std::string piece_of(const FeedStep& step) {
  const std::string text = step.hessian_file ? hess_text(3 * fed_atoms, sample_element)
                                             : engrad_text(-76.5, sample_components(fed_atoms));
  const std::size_t last = step.last_line == std::string::npos ? line_count(text) : step.last_line;
  return lines_of(text, step.first_line, last);
}

void feed(FedRun& run, const FeedStep& step) {
  if (step.hessian_file) {
    run.feed_hess(piece_of(step));
  } else {
    run.feed_engrad(piece_of(step));
  }
}

std::string first_records(const std::string& results, std::size_t count) {
  return lines_of(results, 0, count);
}

// Fed a piece at a time, a second-derivative run and a first-derivative run
// show each completed record while they wait, and end complete.
TEST(FedInput, EveryCompletedRecordIsInTheFileWhileTheRunWaits) {
  for (const int order : {2, 1}) {
    const std::string complete = expected_results(fed_atoms, order == 2);
    FedRun run;
    ASSERT_TRUE(run.start(fed_atoms, order));
    for (const FeedStep& step : feed_steps) {
      const std::string trial = std::string(step.name) + ", order " + std::to_string(order);
      feed(run, step);
      // At order 1 the gradient file's last piece completes the run.
      if (order == 1 && step.records_complete > 1 + fed_atoms) break;
      ASSERT_TRUE(run.waits_for_input()) << trial;
      EXPECT_EQ(run.results(), first_records(complete, step.records_complete)) << trial;
    }
    if (order == 2) run.feed_hess(lines_of(hess_text(3 * fed_atoms, sample_element), 8, 100000));
    RunResult result = run.finish();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(run.results(), complete) << "order " << order;
  }
}

struct EndingWhileWaiting {
  int signal;
  std::string diagnostic;  // empty: none, the run ends by the signal
};

void PrintTo(const EndingWhileWaiting& ending, std::ostream* os) {
  *os << "SIG" << ::sigabbrev_np(ending.signal);
}

class FedInputEndings
    : public ::testing::TestWithParam<std::tuple<std::size_t, EndingWhileWaiting>> {};

// Whatever ends a run that waits for input leaves the records completed
// before it waited: SIGKILL, which nothing can answer, as much as a request.
TEST_P(FedInputEndings, LeaveTheRecordsCompletedBeforeTheWait) {
  const FeedStep& last_step = feed_steps[std::get<0>(GetParam())];
  const EndingWhileWaiting& ending = std::get<1>(GetParam());
  const std::string complete = expected_results(fed_atoms, true);
  FedRun run;
  ASSERT_TRUE(run.start(fed_atoms, 2));
  for (const FeedStep& step : feed_steps) {
    feed(run, step);
    if (&step == &last_step) break;
  }
  ASSERT_TRUE(run.waits_for_input());
  const std::string completed = first_records(complete, last_step.records_complete);
  EXPECT_EQ(run.results(), completed);
  run.send(ending.signal);
  RunResult result = run.finish();
  if (ending.diagnostic.empty()) {
    EXPECT_FALSE(result.exited) << "exit status " << result.exit_code;
    EXPECT_EQ(result.signal, ending.signal);
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(diagnostic_lines(result.err), ending.diagnostic);
  }
  EXPECT_EQ(run.results(), completed);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, FedInputEndings,
    ::testing::Combine(
        ::testing::Range(std::size_t{0}, step_count),
        ::testing::Values(
            EndingWhileWaiting{SIGKILL, ""},
            EndingWhileWaiting{SIGINT, "gradpack: error (69): process interrupted (SIGINT)\n"},
            EndingWhileWaiting{SIGTERM, "gradpack: error (78): process killed (SIGTERM)\n"})),
    [](const ::testing::TestParamInfo<FedInputEndings::ParamType>& param) {
      return std::string(feed_steps[std::get<0>(param.param)].name) + "_then_SIG" +
             ::sigabbrev_np(std::get<1>(param.param).signal);
    });

// A file-size limit that the first atom's record does not fit: the run is
// fed up to that atom and then nothing more. The refusal is met before the
// run waits again, so the run ends at once, with the energy record in the
// file: with 38 where SIGXFSZ is ignored, by SIGXFSZ where it is at its
// default.
TEST(FedInput, RefusedWriteEndsTheRunBeforeItWaits) {
  for (const bool ignored : {true, false}) {
    const std::string trial = ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default";
    FedRun run;
    ASSERT_TRUE(run.start(fed_atoms, 1, [ignored] {
      if (ignored) ::signal(SIGXFSZ, SIG_IGN);
      rlimit file_size{100, 100};
      ::setrlimit(RLIMIT_FSIZE, &file_size);
    }));
    for (std::size_t step = 0; step < 4; ++step) feed(run, feed_steps[step]);
    if (!run.ends_by_itself()) {
      ADD_FAILURE() << trial << ": the run waited for more input";
      run.send(SIGKILL);
    }
    RunResult result = run.finish();
    if (ignored) {
      EXPECT_EQ(result.exit_code, 38) << result.err;
      EXPECT_EQ(diagnostic_lines(result.err),
                "gradpack: File too large\ngradpack: severe (38): error during write, unit 11, "
                "file " +
                    working_directory_of(run.dir().path()) + "/out.txt\n");
    } else {
      EXPECT_FALSE(result.exited) << "exit status " << result.exit_code;
      EXPECT_EQ(result.signal, SIGXFSZ);
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(run.results(), first_records(expected_results(fed_atoms, false), 1)) << trial;
  }
}

// Another process fills the results file's file system while the run waits.
// A complete file larger than the file system has nothing reserved: the
// records completed before are in the file, and the run ends with 38 at the
// first write that finds no room. A complete file that fits had its blocks
// reserved when the run began, and the run completes.
TEST(FedInput, FileSystemFilledWhileTheRunWaits) {
  struct Case {
    const char* name;
    int natoms;
    bool completes;
  };
  for (const Case& c : {Case{"complete file larger than the file system", 400, false},
                        Case{"complete file reserved at the start", 100, true}}) {
    constexpr int atoms_before_the_fill = 50;
    FedRun run;
    SmallFileSystem small(run.dir().file("small"), "size=16k");
    if (!small.mounted()) GTEST_SKIP() << small.reason();
    if (c.completes) {
      if (const std::string why = why_no_reservation_in(run.dir().file("small")); !why.empty()) {
        GTEST_SKIP() << why;
      }
    }
    ASSERT_TRUE(run.start(c.natoms, 1, {}, "small/out.txt")) << c.name;
    const std::string engrad = engrad_text(-76.5, sample_components(c.natoms));
    const std::size_t lines_before_the_fill = 11 + 3 * atoms_before_the_fill;
    run.feed_engrad(lines_of(engrad, 0, lines_before_the_fill));
    ASSERT_TRUE(run.waits_for_input()) << c.name;
    const std::string complete = expected_results(c.natoms, false);
    const std::string before_the_fill = first_records(complete, 1 + atoms_before_the_fill);
    EXPECT_EQ(run.results(), before_the_fill) << c.name;

    const int filler = ::open(run.dir().file("small/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    const std::string chunk(512, 'x');
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    const int fill_error = errno;
    ::close(filler);
    ASSERT_EQ(fill_error, ENOSPC) << c.name;

    run.feed_engrad(lines_of(engrad, lines_before_the_fill, line_count(engrad)));
    RunResult result = run.finish();
    const std::string results = run.results();
    if (c.completes) {
      EXPECT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
      EXPECT_EQ(results, complete) << c.name;
      continue;
    }
    EXPECT_EQ(result.exit_code, 38) << c.name << ": " << result.err;
    EXPECT_EQ(diagnostic_lines(result.err),
              "gradpack: No space left on device\ngradpack: severe (38): error during write, unit "
              "11, file " +
                  working_directory_of(run.dir().path()) + "/small/out.txt\n")
        << c.name;
    EXPECT_TRUE(is_whole_record_prefix(results, complete)) << c.name;
    EXPECT_GE(results.size(), before_the_fill.size()) << c.name;
    EXPECT_LT(results.size(), complete.size()) << c.name;
  }
}

}  // namespace
}  // namespace gradpack::testing
