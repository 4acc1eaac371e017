#include <gtest/gtest.h>

#include "test_support.h"

namespace gradpack::testing {
namespace {

TEST(RunFrame, MissingGradientFileLeavesEmptyResults) {
  TempDir dir;
  RunResult result = run_gradpack({"out.txt", "2", "1"}, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 29);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: No such file or directory\n"
            "gradpack: severe (29): file not found, unit 10, file " +
                working_directory_of(dir.path()) + "/mol.engrad\n");
  EXPECT_EQ(read_file(dir.file("out.txt")), "");
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace gradpack::testing
