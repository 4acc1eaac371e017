// Hostile input files: the run ends with its diagnostic, never crashes or
// hangs, and its memory stays bounded by the longest record.
#include <gtest/gtest.h>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

const std::string seven_records = "1\n2\n3\n4\n5\n6\n7\n";

// With nderiv "2" the run also reads mol.hess, which the caller must write into dir first.
RunResult run_on(const TempDir& dir, const std::string& engrad, const std::string& nderiv = "1") {
  write_file(dir.file("mol.engrad"), engrad);
  return run_gradpack({"out.txt", "1", nderiv}, {.directory = dir.path()});
}

TEST(HostileInput, ControlAndHighBytesWhereAValueStands) {
  // Explicit lengths keep the NUL bytes, at which conversion from a plain literal would stop.
  for (std::string value : {std::string("\0\0\0", 3), std::string("\xff\xfe"),
                            std::string("1.0\0", 4), std::string("\x1b[2J")}) {
    TempDir dir;
    RunResult result = run_on(dir, seven_records + value + "\n");
    EXPECT_EQ(result.exit_code, 59);
    EXPECT_EQ(read_file(dir.file("out.txt")), "");
  }
}

TEST(HostileInput, HundredMegabyteLineIsSkippedWithBoundedMemory) {
  TempDir dir;
  std::string engrad =
      "1\n2\n" + std::string(100u << 20, 'x') + "\n4\n5\n6\n7\n-76.5\n9\n10\n11\n1\n2\n3\n";
  RunResult result = run_on(dir, engrad);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_file(dir.file("out.txt")), record_of({-76.5, 0, 0, 0}) + record_of({1, 2, 3}));
  // The record buffer doubles past the record once, at most.
  EXPECT_LT(result.max_rss_kib, 300 * 1024);
}

TEST(HostileInput, FileWithoutAnyLineFeed) {
  TempDir dir;
  RunResult result = run_on(dir, std::string(10u << 20, '7'));
  EXPECT_EQ(result.exit_code, 24);
  EXPECT_EQ(read_file(dir.file("out.txt")), "");
}

TEST(HostileInput, MillionBlankLinesBeforeTheEnergy) {
  TempDir dir;
  std::string blanks;
  // Blank lines here don't count as the energy's record, whether empty or holding spaces, a tab
  // and a carriage return.
  for (int i = 0; i < 1000000; ++i) blanks += i % 2 == 0 ? "\n" : "   \t\r\n";
  RunResult result = run_on(dir, seven_records + blanks + "-76.5\n9\n10\n11\n1\n2\n3\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_file(dir.file("out.txt")), record_of({-76.5, 0, 0, 0}) + record_of({1, 2, 3}));
}

TEST(HostileInput, HugeRowLineInTheHessianFile) {
  TempDir dir;
  write_file(dir.file("mol.hess"), "$hessian\n3\nh\n      1   1 2 3" + std::string(50u << 20, ' ') +
                                       "\n      2   4 5 6\n      3   7 8 9\n");
  RunResult result = run_on(dir, seven_records + "-76.5\n9\n10\n11\n1\n2\n3\n", "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::string results = read_file(dir.file("out.txt"));
  // The lower triangle 1; 4 5; 7 8 9 is packed row by row, three values to a record. The last 122
  // characters are those two records, line feeds included.
  EXPECT_EQ(results.substr(results.size() - 122), record_of({1, 4, 5}) + record_of({7, 8, 9}));
  EXPECT_LT(result.max_rss_kib, 200 * 1024);
}

}  // namespace
}  // namespace gradpack::testing
