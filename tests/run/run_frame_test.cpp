// The run frame through the built binary: arguments, counts, the results
// channel's open and what every failure leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

std::string cwd_of(const TempDir& dir) { return working_directory_of(dir.path()); }

struct BadArguments {
  std::vector<std::string> args;
  int status;
  std::string diagnostic;
};

void PrintTo(const BadArguments& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << '[' << a << ']';
}

class RunFrameArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(RunFrameArguments, RefusedBeforeAnyFileIsTouched) {
  TempDir dir;
  write_sample_inputs(dir.path(), 2, false);
  RunResult result = run_gradpack(GetParam().args, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, GetParam().status);
  EXPECT_EQ(diagnostic_lines(result.err), GetParam().diagnostic + "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(file_exists(dir.file("out.txt")));
}

const std::string field_24 =
    "gradpack: severe (24): end-of-file during read, unit -5, file Internal List-Directed Read";
const std::string field_59 =
    "gradpack: severe (59): list-directed I/O syntax error, unit -5, file Internal List-Directed "
    "Read";
const std::string field_64 =
    "gradpack: severe (64): input conversion error, unit -5, file Internal List-Directed Read";

INSTANTIATE_TEST_SUITE_P(
    Counts, RunFrameArguments,
    ::testing::Values(BadArguments{{"out.txt", "2"}, 24, field_24},
                      BadArguments{{"out.txt"}, 24, field_24},
                      BadArguments{{"out.txt", "two", "1"}, 59, field_59},
                      BadArguments{{"out.txt", "2", "1x"}, 59, field_59},
                      BadArguments{{"out.txt", "2147483648", "1"}, 64, field_64},
                      // A real beyond the 32-bit range is refused, not wrapped.
                      BadArguments{{"out.txt", "3e9", "1"}, 64, field_64},
                      BadArguments{{"out.txt", "-3e9", "1"}, 64, field_64},
                      BadArguments{{"out.txt", "2", "'2'"}, 64, field_64}));

struct GoodCounts {
  std::string atoms;
  std::string order;
  int natoms;  // what the first-derivative stage must have read
};

void PrintTo(const GoodCounts& c, std::ostream* os) {
  *os << '[' << c.atoms << "][" << c.order << ']';
}

class RunFrameCounts : public ::testing::TestWithParam<GoodCounts> {};

TEST_P(RunFrameCounts, AcceptedForms) {
  TempDir dir;
  write_sample_inputs(dir.path(), 2, false);
  RunResult result = run_gradpack({"out.txt", GetParam().atoms, GetParam().order, "extra", "args"},
                                  {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(dir.file("out.txt")), expected_results(GetParam().natoms, false));
}

INSTANTIATE_TEST_SUITE_P(Counts, RunFrameCounts,
                         ::testing::Values(GoodCounts{"2", "1", 2}, GoodCounts{"  2  ", "1", 2},
                                           GoodCounts{"+2", "1", 2}, GoodCounts{"2.7", "1", 2},
                                           GoodCounts{"\t2", "1", 2}, GoodCounts{"2 6", "1", 2},
                                           GoodCounts{".2e1", "1", 2}, GoodCounts{"-2.7", "1", 0},
                                           GoodCounts{",5", "1", 0}, GoodCounts{"/", "1", 0},
                                           GoodCounts{"1", "3", 1}, GoodCounts{"1", ",", 1}));

TEST(RunFrame, MissingGradientFileLeavesEmptyResults) {
  TempDir dir;
  RunResult result = run_gradpack({"out.txt", "2", "1"}, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 29);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: No such file or directory\n"
            "gradpack: severe (29): file not found, unit 10, file " +
                cwd_of(dir) + "/mol.engrad\n");
  EXPECT_EQ(read_file(dir.file("out.txt")), "");
  EXPECT_EQ(result.out, "");
}

// An existing results file, empty or not, is emptied in place: the same
// file (inode and mode) holds exactly what the run wrote, nothing of what was
// there before, whether the run fails at once or completes.
TEST(RunFrame, ExistingResultsFileIsEmptiedInPlace) {
  struct Case {
    const char* name;
    std::string before;  // the results file's content before the run
    bool inputs;         // mol.engrad there: the run completes
    int status;
  };
  const std::string complete = expected_results(1, false);
  for (const Case& c :
       {Case{"old content, no input", "old content\n", false, 29},
        Case{"longer than the results", std::string(3 * complete.size(), 'x'), true, 0},
        Case{"shorter than the results", "old\n", true, 0}, Case{"empty", "", true, 0}}) {
    TempDir dir;
    std::string path = dir.file("out.txt");
    write_file(path, c.before);
    ::chmod(path.c_str(), 0600);
    if (c.inputs) write_sample_inputs(dir.path(), 1, false);
    struct stat before {};
    ::stat(path.c_str(), &before);
    RunResult result = run_gradpack({"out.txt", "1", "1"}, {.directory = dir.path()});
    EXPECT_EQ(result.exit_code, c.status) << c.name << ": " << result.err;
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_mode & 07777, 0600u) << c.name;
    EXPECT_EQ(read_file(path), c.inputs ? complete : "") << c.name;
  }
}

TEST(RunFrame, NewResultsFileGetsPermissionsLessTheMask) {
  TempDir dir;
  write_sample_inputs(dir.path(), 0, false);
  RunResult result = run_gradpack({"out.txt", "0", "1"}, {.directory = dir.path(), .umask = 027});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  struct stat status {};
  ::stat(dir.file("out.txt").c_str(), &status);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// How the results name is taken: whole (blanks around it dropped), "~/"
// under HOME; a name that cannot be formed is refused with 43 and the
// "Unknown" label. `file` is where the results must be, or empty.
TEST(RunFrame, ResultsNames) {
  const std::string unknown_label =
      "gradpack: severe (43): file name specification error, unit 11, file \"Unknown\"\n";
  const std::string long_name = std::string(120, 'r') + ".out";
  struct Case {
    std::string name;
    bool home;  // HOME set to a directory of the test
    int status;
    std::string file;        // under the working directory, or HOME when `home`
    std::string not_a_file;  // a name that must not have been created
  };
  const Case cases[] = {
      {"", false, 43, "", ""},
      {"   ", false, 43, "", ""},
      {std::string("/").append(4096, 'n'), false, 43, "", ""},
      {"  out.dat   ", false, 0, "out.dat", ""},
      {long_name, false, 0, long_name, long_name.substr(0, 80)},
      {"~/out.txt", true, 0, "out.txt", ""},
  };
  for (const Case& c : cases) {
    std::string label = "[";
    label += c.name.substr(0, 40);
    label += "]";
    TempDir dir;
    TempDir home;
    write_sample_inputs(dir.path(), 1, false);
    RunOptions options{.directory = dir.path()};
    if (c.home) options.extra_env = {"HOME=" + home.path()};
    RunResult result = run_gradpack({c.name, "1", "1"}, options);
    EXPECT_EQ(result.exit_code, c.status) << label << result.err;
    if (c.status == 43) {
      EXPECT_EQ(diagnostic_lines(result.err), unknown_label) << label;
      continue;
    }
    const TempDir& where = c.home ? home : dir;
    EXPECT_EQ(read_file(where.file(c.file)), expected_results(1, false)) << label;
    if (!c.not_a_file.empty()) {
      EXPECT_FALSE(file_exists(dir.file(c.not_a_file))) << label;
    }
  }
}

// HOME takes the place of "~", and what that gives is relative unless it
// begins with "/": a relative HOME goes under the working directory. The
// names lead into a directory that does not exist, so the diagnostic shows
// the full name.
TEST(RunFrame, TildeNameFullNames) {
  TempDir dir;
  write_sample_inputs(dir.path(), 1, false);
  ::mkdir(dir.file("calc").c_str(), 0755);
  const std::string cwd = cwd_of(dir);
  struct Case {
    const char* home;  // null: HOME not set
    std::string name;
    std::string full_name;
  };
  const Case cases[] = {
      {"calc", "~/absent/out.txt", cwd + "/calc/absent/out.txt"},
      {"calc/", "~/absent/out.txt", cwd + "/calc//absent/out.txt"},
      {"./calc", "~/absent/out.txt", cwd + "/./calc/absent/out.txt"},
      {nullptr, "~" + dir.path() + "/absent/out.txt", dir.path() + "/absent/out.txt"},
      {"", "~" + dir.path() + "/absent/out.txt", dir.path() + "/absent/out.txt"},
      {"/", "~" + dir.path() + "/absent/out.txt", "/" + dir.path() + "/absent/out.txt"},
      {dir.path().c_str(), "~/absent/out.txt", dir.path() + "/absent/out.txt"},
      {"calc", "~x/absent/out.txt", cwd + "/~x/absent/out.txt"},
  };
  for (const Case& c : cases) {
    RunOptions options{.directory = dir.path()};
    if (c.home == nullptr) {
      options.unset_env = {"HOME"};
    } else {
      options.extra_env = {std::string("HOME=") + c.home};
    }
    RunResult result = run_gradpack({c.name, "1", "1"}, options);
    const std::string home = c.home == nullptr ? "(unset)" : c.home;
    EXPECT_EQ(result.exit_code, 29) << "HOME=" << home;
    EXPECT_EQ(diagnostic_lines(result.err),
              "gradpack: No such file or directory\ngradpack: severe (29): file not found, unit "
              "11, file " +
                  c.full_name + "\n")
        << "HOME=" << home;
  }
  // A relative HOME names the same file the working directory leads to.
  RunResult result =
      run_gradpack({"~/out.txt", "1", "1"}, {.directory = dir.path(), .extra_env = {"HOME=calc"}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_file(dir.file("calc/out.txt")), expected_results(1, false));
}

TEST(RunFrame, ResultsChannelOpenFailures) {
  TempDir dir;
  write_sample_inputs(dir.path(), 1, false);
  ::mkdir(dir.file("adir").c_str(), 0755);
  struct Case {
    std::string name;
    int status;
    std::string os_line;
    std::string message;
  };
  const Case cases[] = {
      {"adir", 30, "Is a directory", "open failure"},
      {"missing/out.txt", 29, "No such file or directory", "file not found"},
      {"mol.engrad/out.txt", 43, "Not a directory", "file name specification error"},
  };
  for (const Case& c : cases) {
    RunResult result = run_gradpack({c.name, "1", "1"}, {.directory = dir.path()});
    EXPECT_EQ(result.exit_code, c.status) << c.name;
    EXPECT_EQ(diagnostic_lines(result.err),
              "gradpack: " + c.os_line + "\ngradpack: severe (" + std::to_string(c.status) +
                  "): " + c.message + ", unit 11, file " + cwd_of(dir) + "/" + c.name + "\n");
  }
  EXPECT_FALSE(file_exists(dir.file("missing")));
}

TEST(RunFrame, ResultsFileThatMayNotBeWrittenFailsWith38) {
  struct Case {
    const char* name;
    const char* before;  // the results file's content before the run; null: none
    int umask;
    const char* after;
  };
  OrdinaryUserRun as_nobody;
  if (!as_nobody.unavailable().empty()) GTEST_SKIP() << as_nobody.unavailable();
  // A mask without the owner's write bit leaves the new file empty; a file
  // without write permission is left as it was.
  for (const Case& c : {Case{"mask 0222", nullptr, 0222, ""},
                        Case{"read-only file", "keep me\n", 022, "keep me\n"}}) {
    TempDir dir(as_nobody.place());
    ::chmod(dir.path().c_str(), 0777);
    write_sample_inputs(dir.path(), 1, false);
    if (c.before != nullptr) {
      write_file(dir.file("out.txt"), c.before);
      ::chmod(dir.file("out.txt").c_str(), 0444);
    }
    RunOptions options{.directory = dir.path(), .umask = c.umask};
    as_nobody.apply(options);
    RunResult result = run_gradpack({"out.txt", "1", "1"}, options);
    EXPECT_EQ(result.exit_code, 38) << c.name;
    EXPECT_EQ(
        diagnostic_lines(result.err),
        "gradpack: severe (38): error during write, unit 11, file " + cwd_of(dir) + "/out.txt\n")
        << c.name;
    EXPECT_EQ(read_file(dir.file("out.txt")), c.after) << c.name;
  }
}

TEST(RunFrame, PermissionRefusalsTakeTheReadOnlyAttemptsErrorCode) {
  OrdinaryUserRun as_nobody;
  if (!as_nobody.unavailable().empty()) GTEST_SKIP() << as_nobody.unavailable();
  TempDir dir(as_nobody.place());
  ::chmod(dir.path().c_str(), 0777);
  ::mkdir(dir.file("locked").c_str(), 0555);
  write_sample_inputs(dir.path(), 1, false);
  write_file(dir.file("sealed.out"), "sealed\n");
  ::chmod(dir.file("sealed.out").c_str(), 0);
  RunOptions options{.directory = dir.path()};
  as_nobody.apply(options);
  // A new file in a directory that may not be written: the read-only attempt
  // finds no file.
  RunResult result = run_gradpack({"locked/out.txt", "1", "1"}, options);
  EXPECT_EQ(result.exit_code, 29);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: No such file or directory\ngradpack: severe (29): file not found, unit 11, "
            "file " +
                cwd_of(dir) + "/locked/out.txt\n");
  // A file that may be neither written nor read.
  result = run_gradpack({"sealed.out", "1", "1"}, options);
  EXPECT_EQ(result.exit_code, 9);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: Permission denied\ngradpack: severe (9): permission to access file denied, "
            "unit 11, file " +
                cwd_of(dir) + "/sealed.out\n");
}

TEST(RunFrame, RunInRootDirectoryUsesOneSlash) {
  // The root directory holds no mol.engrad, so the label shows the name.
  if (file_exists("/mol.engrad")) GTEST_SKIP() << "/mol.engrad exists on this machine";
  TempDir dir;
  RunResult result = run_gradpack({dir.file("out.txt"), "1", "1"}, {.directory = "/"});
  EXPECT_EQ(result.exit_code, 29);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: No such file or directory\n"
            "gradpack: severe (29): file not found, unit 10, file /mol.engrad\n");
}

TEST(RunFrame, TooManyOpenFilesFailsWith603) {
  TempDir dir;
  write_sample_inputs(dir.path(), 1, false);
  RunOptions options{.directory = dir.path()};
  // Four descriptors: the results file takes the last one, and the gradient
  // file finds none.
  options.in_child = [] {
    rlimit files{4, 4};
    ::setrlimit(RLIMIT_NOFILE, &files);
  };
  RunResult result = run_gradpack({"out.txt", "1", "1"}, options);
  EXPECT_EQ(result.exit_code, 91);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: Too many open files\ngradpack: severe (603): too many open files\n");
  EXPECT_EQ(read_file(dir.file("out.txt")), "");
}

TEST(RunFrame, CompleteRunIsSilent) {
  TempDir dir;
  write_sample_inputs(dir.path(), 2, false);
  RunResult result = run_gradpack({"out.txt", "2", "1"}, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace gradpack::testing
