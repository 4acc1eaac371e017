// Help and version through the built binary: answered only when the request
// is the one argument, and every neighbouring command line still a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "driver/version.h"
#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

// Lists bare names, one level deep and without contents, so comparing two snapshots finds a file
// added, removed or renamed but not one rewritten in place. The set makes the order of iteration
// irrelevant.
std::set<std::string> entries_of(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Keeps the newline. Without one, find gives npos, npos + 1 wraps to 0 and the result is empty, so
// an unterminated line can't equal an expected one.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

struct Request {
  std::vector<std::string> args;
  // Ends with its newline, as first_line() returns it.
  std::string first_line;  // of standard output
};

// GoogleTest calls this to show the parameter. The brackets keep argument boundaries visible, so
// an empty argument prints as [] and a trailing space can be seen.
void PrintTo(const Request& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << '[' << a << ']';
}

class TerminalRequests : public ::testing::TestWithParam<Request> {};

// The sample inputs are there so that a request mistaken for a run would have something to read.
// Only the first line is compared here; the TerminalRequestsText tests check the rest.
TEST_P(TerminalRequests, AnsweredOnStandardOutputTouchingNothing) {
  TempDir dir;
  write_sample_inputs(dir.path(), 2);
  const std::set<std::string> before = entries_of(dir.path());
  RunResult result = run_gradpack(GetParam().args, {.directory = dir.path()});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(first_line(result.out), GetParam().first_line);
  EXPECT_EQ(result.out.back(), '\n');
  EXPECT_EQ(entries_of(dir.path()), before);
}

const std::string usage_line = "Usage: gradpack RESULTS-FILE ATOM-COUNT DERIVATIVE-ORDER\n";

INSTANTIATE_TEST_SUITE_P(
    OneArgument, TerminalRequests,
    ::testing::Values(Request{{"--help"}, usage_line}, Request{{"-h"}, usage_line},
                      Request{{"--version"}, "gradpack " + std::string(gradpack_version) + "\n"}));

// regex_match must cover the whole output, so a second line or a suffix after the third number
// fails, which the first-line comparison above would miss in the first case.
TEST(TerminalRequestsText, VersionIsOneLineOfThreeNumbers) {
  TempDir dir;
  RunResult result = run_gradpack({"--version"}, {.directory = dir.path()});
  EXPECT_TRUE(std::regex_match(result.out, std::regex("gradpack [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << result.out;
}

// Looks for words rather than the full text, so the help can be reworded freely while these stay
// in it. Both spellings must still give identical output.
TEST(TerminalRequestsText, HelpNamesTheArgumentsTheFilesAndTheManualPage) {
  TempDir dir;
  const std::string help = run_gradpack({"--help"}, {.directory = dir.path()}).out;
  for (const char* word :
       {"RESULTS-FILE", "ATOM-COUNT", "DERIVATIVE-ORDER", "mol.engrad", "mol.hess",
        "standard error", "man gradpack", "man -l build/program/doc/gradpack.1"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(run_gradpack({"-h"}, {.directory = dir.path()}).out, help);
}

// Every write to /dev/full fails with ENOSPC, whose message is the expected reason. No inputs are
// written, so the folder must still be empty afterwards.
TEST(TerminalRequestsText, AnswerThatCannotBeWrittenEndsWithOneAndTheReason) {
  TempDir dir;
  RunResult result = run_gradpack({"--version"}, {.directory = dir.path(), .in_child = [] {
                                                    int full = ::open("/dev/full", O_WRONLY);
                                                    if (full >= 0) ::dup2(full, STDOUT_FILENO);
                                                  }});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "gradpack: No space left on device\n");
  EXPECT_TRUE(entries_of(dir.path()).empty());
}

// Command lines next to a request are runs, exactly as without the requests.
struct Neighbour {
  std::vector<std::string> args;
  int status;
  // Without the final newline, which the test adds.
  std::string diagnostic;    // empty for a complete run
  std::string results_name;  // the file the run leaves, empty for none
};

void PrintTo(const Neighbour& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << '[' << a << ']';
}

class TerminalRequestNeighbours : public ::testing::TestWithParam<Neighbour> {};

const std::string listing_header =
    "Image              PC                Routine            Line        Source             \n";

// The expected folder is the inputs plus the results file, if the row names one, so a failed run
// must leave no file behind.
TEST_P(TerminalRequestNeighbours, RunAsBefore) {
  const Neighbour& c = GetParam();
  TempDir dir;
  write_sample_inputs(dir.path(), 3);
  std::set<std::string> expected_entries = entries_of(dir.path());
  if (!c.results_name.empty()) expected_entries.insert(c.results_name);
  RunResult result = run_gradpack(c.args, {.directory = dir.path()});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, c.status);
  EXPECT_EQ(result.out, "");
  if (c.diagnostic.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    const std::string lines = diagnostic_lines(result.err);
    EXPECT_EQ(lines, c.diagnostic + "\n");
    // The length of the diagnostic serves as the offset of the listing, so the header must follow
    // it directly. Whatever comes after the header is not compared.
    EXPECT_EQ(result.err.substr(lines.size(), listing_header.size()), listing_header);
  }
  EXPECT_EQ(entries_of(dir.path()), expected_entries);
  // The expected contents are for three atoms with the Hessian, so a row with status 0 has to pass
  // "3" and "2".
  if (c.status == 0) {
    EXPECT_EQ(read_file(dir.file(c.results_name)), expected_results(3, true));
  }
}

// Expected where a number is missing or empty: {"--help", "3"} lacks the third argument, and
// {"-h", ""} has an empty second one.
const std::string field_24 =
    "gradpack: severe (24): end-of-file during read, unit -5, file Internal List-Directed Read";
// Expected where an argument is present but is no number. {"--version", "--help"} gives this
// rather than 24, so the bad second argument is reported before the absent third.
const std::string field_59 =
    "gradpack: severe (59): list-directed I/O syntax error, unit -5, file Internal List-Directed "
    "Read";

// In the first three rows the request word is simply the results file's name. The last two put a
// request in the second and third place, where a number is read.
INSTANTIATE_TEST_SUITE_P(Arguments, TerminalRequestNeighbours,
                         ::testing::Values(Neighbour{{"--help", "3", "2"}, 0, "", "--help"},
                                           Neighbour{{"-h", "3", "2"}, 0, "", "-h"},
                                           Neighbour{{"--version", "3", "2"}, 0, "", "--version"},
                                           Neighbour{{"--help", "3"}, 24, field_24, ""},
                                           Neighbour{{"-h", ""}, 24, field_24, ""},
                                           Neighbour{{"--version", "--help"}, 59, field_59, ""},
                                           Neighbour{{}, 24, field_24, ""},
                                           Neighbour{{"out"}, 24, field_24, ""},
                                           // Only the exact words are requests.
                                           Neighbour{{"--HELP"}, 24, field_24, ""},
                                           Neighbour{{"-V"}, 24, field_24, ""},
                                           Neighbour{{"--help=1"}, 24, field_24, ""},
                                           Neighbour{{"--version "}, 24, field_24, ""},
                                           Neighbour{{"out", "--version", "1"}, 59, field_59, ""},
                                           Neighbour{{"out", "3", "--help"}, 59, field_59, ""}));

}  // namespace
}  // namespace gradpack::testing
