// A floating-point mode handed over to the run: a library preloaded into it
// sets a rounding direction, or flush-to-zero with denormals-are-zero,
// before main, as a debugger could. No field changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

// Values at twelve-digit ties and just beside them, in 12-, 16- and
// 17-digit forms. The decimal ties 7469999999995e-4 and 9999999999995e-13
// lie between two binary64 values, the nearest above the first and below the
// second: rounded toward the other neighbour they would render a unit of the
// twelfth digit away, the second carrying into the next exponent.
const std::vector<std::string> near_ties = {
    // At the ties, with the 13 significant digits a tie takes.
    "7.469999999995E+08", "746999999.9995", "-7.469999999995E+08", "9.999999999995E-01",
    "-9.999999999995E-01", "1.999999999995E+00", "7.858357388215E+07", "2.111381949385E-04",
    // A tie that binary64 holds exactly: to the even digit.
    "1.234567890125E+12",
    // 16 digits: at a tie and just below one.
    "7.469999999995000E+08", "9.999999999995000E-01", "7.469999999994999E+08",
    // 17 digits: at a tie, just above and just below.
    "7.4699999999950000E+08", "7.4699999999950001E+08", "7.4699999999949999E+08",
    "9.9999999999950001E-01", "-9.9999999999949999E-01",
    // 12 digits: a Hessian value that keeps its decimal digits.
    "7.46999999999E+08",
    // Subnormal values, which denormals-are-zero would take as zero.
    "4.9406564584124654E-324", "2.2250738585072009E-308", "-1.0E-310"};

constexpr int atoms = 7;  // 21 components: every value once in the gradient
constexpr int order = 3 * atoms;

const std::string& text_at(int index) {
  return near_ties[static_cast<std::size_t>(index) % near_ties.size()];
}

std::string gradient_file() {
  std::string text = "#\n# atom count\n#\n   7\n#\n# total energy\n#\n  -76.5\n#\n# gradient\n#\n";
  for (int i = 0; i < order; ++i) text += "  " + text_at(i) + "\n";
  return text;
}

// Every value in many places of the lower triangle, each row line holding
// values of every form.
std::string hessian_file() {
  std::string text = "$hessian\n" + std::to_string(order) + "\n";
  char cell[40];
  for (int first = 0; first < order; first += 5) {
    const int last = first + 5 < order ? first + 5 : order;
    text += "       ";
    for (int column = first; column < last; ++column) {
      std::snprintf(cell, sizeof cell, "%25d", column);
      text += cell;
    }
    text += "\n";
    for (int row = 0; row < order; ++row) {
      std::snprintf(cell, sizeof cell, "%7d", row);
      text += cell;
      for (int column = first; column < last; ++column) {
        std::snprintf(cell, sizeof cell, "%25s", text_at(row * 5 + column).c_str());
        text += cell;
      }
      text += "\n";
    }
  }
  return text;
}

std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    records.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return records;
}

RunOptions preloading(const std::string& directory, const std::string& mode) {
  RunOptions options{.directory = directory};
#ifdef GRADPACK_PRELOAD_ROUNDING_MODES
  preload_into(options, GRADPACK_PRELOAD_ROUNDING_MODES);
#endif
  options.extra_env.push_back("GRADPACK_TEST_FP_MODE=" + mode);
  return options;
}

class HandedOverModes : public ::testing::TestWithParam<const char*> {};

TEST_P(HandedOverModes, ChangeNoField) {
#ifndef GRADPACK_PRELOAD_ROUNDING_MODES
  GTEST_SKIP() << "a static program has no loader that would preload a library";
#endif
  TempDir dir;
  write_file(dir.file("mol.engrad"), gradient_file());
  write_file(dir.file("mol.hess"), hessian_file());

  RunResult nearest = run_gradpack({"nearest.out", "7", "2"}, {.directory = dir.path()});
  ASSERT_EQ(nearest.exit_code, 0) << nearest.err;
  const std::string expected = read_file(dir.file("nearest.out"));
  // The field of the first tie, as its nearest binary64 value gives it.
  ASSERT_EQ(expected.substr(81, 20), "  0.747000000000D+09");

  // The library is loaded into the program: a mode it cannot set is reported.
  RunResult unknown = run_gradpack({"--version"}, preloading(dir.path(), "none_such"));
  ASSERT_EQ(unknown.err, "rounding_modes: mode not set: none_such\n");

  RunResult handed_over = run_gradpack({"mode.out", "7", "2"}, preloading(dir.path(), GetParam()));
  ASSERT_EQ(handed_over.exit_code, 0) << handed_over.err;
  EXPECT_EQ(handed_over.err, "");
  const std::vector<std::string> got = records_of(read_file(dir.file("mode.out")));
  const std::vector<std::string> want = records_of(expected);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t record = 0; record < want.size(); ++record) {
    EXPECT_EQ(got[record], want[record]) << "record " << record + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(BeforeMain, HandedOverModes,
                         ::testing::Values("downward", "upward", "toward_zero", "flush_to_zero"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

}  // namespace
}  // namespace gradpack::testing
