// Real faults around a run: full and read-only file systems, and interrupt or
// termination requests at random moments of a large run.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <regex>
#include <thread>

#include "output/results_layout.h"
#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

bool ends_with_whole_record(const std::string& text) { return text.empty() || text.back() == '\n'; }

TEST(Faults, FullFileSystemKeepsOnlyWholeRecords) {
  TempDir dir;
  SmallFileSystem small(dir.file("small"), "size=16k");
  if (!small.mounted()) GTEST_SKIP() << small.reason();
  write_sample_inputs(dir.path(), 20);
  RunResult result = run_gradpack({"small/out.txt", "20", "2"}, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 38);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: No space left on device\ngradpack: severe (38): error during write, unit "
            "11, file " +
                working_directory_of(dir.path()) + "/small/out.txt\n");
  std::string results = read_file(dir.file("small/out.txt"));
  EXPECT_GT(results.size(), 8000u);
  EXPECT_TRUE(ends_with_whole_record(results));
  EXPECT_EQ(results, expected_results(20, true).substr(0, results.size()));
  // The refused reservation of the complete file kept nothing.
  EXPECT_EQ(allocated_past_the_end(dir.file("small/out.txt")), 0);
}

TEST(Faults, ReadOnlyMountGivesTheReadOnlyPaths) {
  TempDir dir;
  SmallFileSystem small(dir.file("ro"), "size=64k");
  if (!small.mounted()) GTEST_SKIP() << small.reason();
  write_file(dir.file("ro/out.txt"), "earlier results\n");
  if (!small.remount_read_only()) GTEST_SKIP() << "cannot remount the tmpfs read-only";
  write_sample_inputs(dir.path(), 1);
  const std::string cwd = working_directory_of(dir.path());

  // An existing file opens for reading only, is left as it is, and the first
  // record fails.
  RunResult result = run_gradpack({"ro/out.txt", "1", "1"}, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 47);
  EXPECT_EQ(
      diagnostic_lines(result.err),
      "gradpack: severe (47): write to READONLY file, unit 11, file " + cwd + "/ro/out.txt\n");
  EXPECT_EQ(read_file(dir.file("ro/out.txt")), "earlier results\n");

  // A new file cannot be created there; the read-only attempt finds none.
  result = run_gradpack({"ro/new.txt", "1", "1"}, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 29);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: No such file or directory\ngradpack: severe (29): file not found, unit 11, "
            "file " +
                cwd + "/ro/new.txt\n");
}

// A regular results file holds the records of a stage until its end; a run
// that fails before then hands them over first, so a write refused there
// still ends the run with its own failure, as it would have at the record.
enum class Refusal {
  none,              // a results file that takes everything
  full_file_system,  // a 16 KiB tmpfs
  file_size_limit,   // 10,000 bytes, SIGXFSZ ignored
  read_only_mount,   // an existing file on a read-only tmpfs
};

struct HeldRecordsCase {
  const char* name;
  Refusal refusal;
  int natoms;
  int order;
  // The gradient file ends after these atoms (-1: before the energy); there
  // is never a mol.hess.
  int atoms_in_gradient_file;
  int exit_code;
  std::string os_line;  // before the diagnostic line; empty: none
  std::string diagnostic_head;
  const char* failing_file;  // the diagnostic's file, in the run's directory
};

void PrintTo(const HeldRecordsCase& c, std::ostream* os) { *os << c.name; }

// The first `count` lines of `text`.
std::string first_lines(const std::string& text, int count) {
  std::size_t end = 0;
  for (int line = 0; line < count && end != std::string::npos; ++line) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return text.substr(0, end);
}

constexpr long results_size_limit = 10'000;

class HeldRecords : public ::testing::TestWithParam<HeldRecordsCase> {};

TEST_P(HeldRecords, ARefusedWriteEndsTheRunWithItsOwnFailure) {
  const HeldRecordsCase& c = GetParam();
  TempDir dir;
  std::unique_ptr<SmallFileSystem> small;
  std::string results_name = "out.txt";
  if (c.refusal == Refusal::full_file_system || c.refusal == Refusal::read_only_mount) {
    small = std::make_unique<SmallFileSystem>(dir.file("small"), "size=16k");
    if (!small->mounted()) GTEST_SKIP() << small->reason();
    results_name = "small/out.txt";
  }
  if (c.refusal == Refusal::read_only_mount) {
    write_file(dir.file(results_name), "earlier results\n");
    if (!small->remount_read_only()) GTEST_SKIP() << "cannot remount the tmpfs read-only";
  }
  const int gradient_lines = c.atoms_in_gradient_file < 0 ? 7 : 11 + 3 * c.atoms_in_gradient_file;
  write_file(dir.file("mol.engrad"),
             first_lines(engrad_text(-76.5, sample_components(c.natoms)), gradient_lines));
  RunOptions options{.directory = dir.path()};
  if (c.refusal == Refusal::file_size_limit) {
    options.in_child = [] {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit file_size{results_size_limit, results_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &file_size);
    };
  }
  RunResult result =
      run_gradpack({results_name, std::to_string(c.natoms), std::to_string(c.order)}, options);

  const std::string cwd = working_directory_of(dir.path());
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_EQ(diagnostic_lines(result.err),
            c.os_line + c.diagnostic_head + cwd + "/" + c.failing_file + "\n");
  const std::string results = read_file(dir.file(results_name));
  if (c.refusal == Refusal::read_only_mount) {
    EXPECT_EQ(results, "earlier results\n");
    return;
  }
  // The records completed before the failure, of which the file keeps every
  // whole one that it could take.
  const bool second = c.order == 2;
  const int completed = second ? 1 + c.natoms + 2 + 3 * c.natoms : 1 + c.atoms_in_gradient_file;
  const std::string completed_records = first_lines(expected_results(c.natoms, second), completed);
  EXPECT_TRUE(ends_with_whole_record(results));
  EXPECT_EQ(results, completed_records.substr(0, results.size()));
  switch (c.refusal) {
    case Refusal::none:
      EXPECT_EQ(results, completed_records);
      break;
    case Refusal::file_size_limit:
      EXPECT_LE(static_cast<long>(results.size()), results_size_limit);
      EXPECT_GT(static_cast<long>(results.size() + results_layout::record_bytes(3)),
                results_size_limit)
          << "every whole record that fitted is kept";
      break;
    case Refusal::full_file_system:
      EXPECT_GT(results.size(), 8000u);
      break;
    case Refusal::read_only_mount:
      break;
  }
}

const std::string end_of_file = "gradpack: severe (24): end-of-file during read, unit 10, file ";
const std::string not_found = "gradpack: severe (29): file not found, unit 10, file ";
const std::string write_error = "gradpack: severe (38): error during write, unit 11, file ";
const std::string read_only = "gradpack: severe (47): write to READONLY file, unit 11, file ";
const std::string no_space = "gradpack: No space left on device\n";
const std::string too_large = "gradpack: File too large\n";
const std::string no_such_file = "gradpack: No such file or directory\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, HeldRecords,
    ::testing::Values(
        // Taken whole: the failure met is the one reported, after the records.
        HeldRecordsCase{"GradientCutShortAllTaken", Refusal::none, 400, 1, 300, 24, "", end_of_file,
                        "mol.engrad"},
        HeldRecordsCase{"HessianMissingAllTaken", Refusal::none, 100, 2, 100, 29, no_such_file,
                        not_found, "mol.hess"},
        // Refused: the write's own failure, never the reader's.
        HeldRecordsCase{"GradientCutShortFullDisk", Refusal::full_file_system, 400, 1, 350, 38,
                        no_space, write_error, "small/out.txt"},
        HeldRecordsCase{"HessianMissingFullDisk", Refusal::full_file_system, 100, 2, 100, 38,
                        no_space, write_error, "small/out.txt"},
        HeldRecordsCase{"GradientCutShortSizeLimit", Refusal::file_size_limit, 400, 1, 350, 38,
                        too_large, write_error, "out.txt"},
        HeldRecordsCase{"HessianMissingSizeLimit", Refusal::file_size_limit, 100, 2, 100, 38,
                        too_large, write_error, "out.txt"},
        HeldRecordsCase{"GradientCutAfterTheEnergyReadOnly", Refusal::read_only_mount, 2, 1, 0, 47,
                        "", read_only, "small/out.txt"},
        // Nothing held, nothing refused: a read-only file meets no write.
        HeldRecordsCase{"NothingHeldReadOnly", Refusal::read_only_mount, 2, 1, -1, 24, "",
                        end_of_file, "mol.engrad"},
        HeldRecordsCase{"HessianMissingReadOnly", Refusal::read_only_mount, 2, 2, 2, 47, "",
                        read_only, "small/out.txt"}),
    [](const ::testing::TestParamInfo<HeldRecordsCase>& param) {
      return std::string(param.param.name);
    });

TEST(Faults, ReadErrorFailsWith39) {
  // The process's own memory file refuses a read at offset 0.
  TempDir dir;
  ASSERT_EQ(::symlink("/proc/self/mem", dir.file("mol.engrad").c_str()), 0);
  RunResult result = run_gradpack({"out.txt", "1", "1"}, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 39);
  EXPECT_EQ(
      diagnostic_lines(result.err),
      "gradpack: Input/output error\ngradpack: severe (39): error during read, unit 10, file " +
          working_directory_of(dir.path()) + "/mol.engrad\n");
  EXPECT_EQ(read_file(dir.file("out.txt")), "");
}

TEST(Faults, RecordLongerThanTheMemoryThatCanBeHadFailsWith98) {
#ifdef GRADPACK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime reserves more address space than the limit allows";
#endif
  if (under_emulation()) GTEST_SKIP() << emulator_keeps_address_limit;
  TempDir dir;
  write_file(dir.file("mol.engrad"), "1\n2\n" + std::string(200u << 20, 'x') + "\n");
  RunOptions options{.directory = dir.path()};
  options.in_child = [] {
    rlimit limit{128ull << 20, 128ull << 20};
    ::setrlimit(RLIMIT_AS, &limit);
  };
  RunResult result = run_gradpack({"out.txt", "1", "1"}, options);
  EXPECT_EQ(result.exit_code, 98);
  EXPECT_EQ(
      diagnostic_lines(result.err),
      "gradpack: severe (98): cannot allocate memory for the file buffer - out of memory, unit "
      "10, file " +
          working_directory_of(dir.path()) + "/mol.engrad\n");
}

TEST(Faults, RequestsAtRandomMomentsLeaveAPrefixOfWholeRecords) {
  TempDir dir;
  const int natoms = 150;
  write_sample_inputs(dir.path(), natoms);
  const std::string engrad = read_file(dir.file("mol.engrad"));
  const std::string hess = read_file(dir.file("mol.hess"));
  const std::string complete = expected_results(natoms, true);
  // Requests fall anywhere within the time a complete run takes.
  const long run_time =
      run_time_of({"out.txt", std::to_string(natoms), "2"}, {.directory = dir.path()});
  ASSERT_GE(run_time, 0);
  RunOptions options{.directory = dir.path()};
#ifdef GRADPACK_SANITIZED
  // A request that lands in the leak check at exit would wait on its locks.
  options.extra_env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  std::mt19937 random(20261222);
  int interrupted = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int request = trial % 2 == 0 ? SIGINT : SIGTERM;
    // The emulator catches every signal from its start, so there the run is
    // known to have its responses once it has created the results file.
    if (under_emulation()) ::unlink(dir.file("out.txt").c_str());
    RunningGradpack running = start_gradpack({"out.txt", std::to_string(natoms), "2"}, options);
    if (under_emulation()) {
      for (int attempt = 0; attempt < 10000 && !file_exists(dir.file("out.txt")); ++attempt) {
        ::usleep(1000);
      }
    }
    ASSERT_TRUE(wait_until_catching(running.pid, request));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (run_time + 1)));
    ::kill(running.pid, request);
    RunResult result = finish_gradpack(running);
    ASSERT_TRUE(result.exited) << "trial " << trial << ": ended by signal " << result.signal << "\n"
                               << result.err;
    std::string results = read_file(dir.file("out.txt"));
    if (result.exit_code == 0) {
      EXPECT_EQ(results, complete);
      continue;
    }
    ++interrupted;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const std::string line = request == SIGINT
                                 ? "gradpack: error (69): process interrupted (SIGINT)\n"
                                 : "gradpack: error (78): process killed (SIGTERM)\n";
    EXPECT_EQ(diagnostic_lines(result.err), line) << "trial " << trial;
    EXPECT_TRUE(ends_with_whole_record(results)) << "trial " << trial;
    EXPECT_EQ(results, complete.substr(0, results.size())) << "trial " << trial;
  }
  EXPECT_GT(interrupted, 0);
  EXPECT_EQ(read_file(dir.file("mol.engrad")), engrad);
  EXPECT_EQ(read_file(dir.file("mol.hess")), hess);
}

// Signals that keep their default action end the run, but never in the
// middle of a block being written: the file holds whole records. Sent at
// random moments of a run that spends most of its time on the Hessian.
TEST(Faults, DefaultActionSignalsNeverTearARecord) {
  TempDir dir;
  const int natoms = 200;
  write_sample_inputs(dir.path(), natoms);
  const std::string complete = expected_results(natoms, true);
  const std::vector<std::string> args = {"out.txt", std::to_string(natoms), "2"};
  RunOptions options{.directory = dir.path(), .in_child = without_core_files};
  const long run_time = run_time_of(args, options);
  ASSERT_GE(run_time, 0);
  std::mt19937 random(20261224);
  int ended = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int signal_number = trial % 2 == 0 ? SIGHUP : SIGUSR1;
    RunningGradpack running = start_gradpack(args, options);
    // The responses are installed by then, and the run is past its start.
    ASSERT_TRUE(wait_until_catching(running.pid, SIGTERM));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (run_time + 1)));
    ::kill(running.pid, signal_number);
    RunResult result = finish_gradpack(running);
    const std::string results = read_file(dir.file("out.txt"));
    if (result.exited) {
      EXPECT_EQ(result.exit_code, 0) << "trial " << trial;
      EXPECT_EQ(results, complete) << "trial " << trial;
      continue;
    }
    ++ended;
    EXPECT_EQ(result.signal, signal_number) << "trial " << trial;
    EXPECT_TRUE(ends_with_whole_record(results)) << "trial " << trial << ": " << results.size();
    EXPECT_EQ(results, complete.substr(0, results.size())) << "trial " << trial;
  }
  EXPECT_GT(ended, 0);
}

// A fault whose stack pointer is wild: a preloaded library points it (and
// the frame pointer) at an unmapped page inside the run's first read of
// mol.hess. The walk of the stack faults in its turn at that frame, and the
// listing ends there with the rows found: the interrupted read's.
TEST(Faults, BrokenStackEndsTheListingAtTheRowsFound) {
#ifndef GRADPACK_PRELOAD_WILD_STACK
  GTEST_SKIP() << "a static program has no loader that would preload a library";
#else
  TempDir dir;
  write_sample_inputs(dir.path(), 2);
  RunOptions options{.directory = dir.path()};
  preload_into(options, GRADPACK_PRELOAD_WILD_STACK);
  RunResult result = run_gradpack({"out.txt", "2", "2"}, options);
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exit_code, 174);
  const std::string header =
      "Image              PC                Routine            Line        Source             \n";
  const std::string diagnostic = "gradpack: severe (174): SIGSEGV, segmentation fault occurred\n";
  ASSERT_TRUE(result.err.starts_with(diagnostic + header)) << result.err;
  const std::string rows = result.err.substr(diagnostic.size() + header.size());
  EXPECT_TRUE(std::regex_match(
      rows, std::regex("libwild_stack\\.so   [0-9A-F]{16}  read {18}Unknown  Unknown\n")))
      << rows;
  // The records completed before the read are in the file: the energy, two
  // gradient, two polarizability and six dipole-derivative records.
  const std::string whole = expected_results(2, true);
  std::size_t before_the_hessian = 0;
  for (int record = 0; record < 11; ++record)
    before_the_hessian = whole.find('\n', before_the_hessian) + 1;
  EXPECT_EQ(read_file(dir.file("out.txt")), whole.substr(0, before_the_hessian));
#endif
}

}  // namespace
}  // namespace gradpack::testing
