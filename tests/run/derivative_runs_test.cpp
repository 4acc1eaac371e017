// Whole runs of the built binary over both input files: record layout, block
// shapes, reader rules and the records each failure leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "output/results_layout.h"
#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

// The counts are passed as text so that a test can give a malformed one, such as "2.5e0x". The
// results name is relative and lands in the run's directory, where results_of looks for it.
RunResult run_in(const TempDir& dir, const std::string& natoms, const std::string& nderiv) {
  return run_gradpack({"out.txt", natoms, nderiv}, {.directory = dir.path()});
}

std::string results_of(const TempDir& dir) { return read_file(dir.file("out.txt")); }

// Expected diagnostics put this before "/mol.engrad", "/mol.hess" or "/out.txt", since the binary
// reports files by full path.
std::string cwd_of(const TempDir& dir) { return working_directory_of(dir.path()); }

// Splits at line feeds and drops them, so callers add "\n" again before comparing with record_of.
// An empty record gives an empty string, and the line feed that ends the text adds no further
// line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Two atoms give 1 energy, 2 gradient, 2 polarizability, 6 dipole-derivative and 7 Hessian records
// (21 values in threes), 18 in all. Fields are 20 characters wide: four make the energy line's 80,
// three make 60.
TEST(DerivativeRuns, TwoAtomSecondDerivativeLayout) {
  TempDir dir;
  write_sample_inputs(dir.path(), 2);
  RunResult result = run_in(dir, "2", "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::vector<std::string> lines = lines_of(results_of(dir));
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0].size(), 80u);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 60u) << i;
  auto h = [](int i, int j) { return sample_element(i, j); };
  // The Hessian starts at index 1 + 2 + 2 + 6 = 11. Its values run on across rows: row 4 ends with
  // the 10th value, so the record at index 14 opens with H44 and goes on with row 5.
  EXPECT_EQ(lines[11] + "\n", record_of({h(1, 1), h(2, 1), h(2, 2)}));
  EXPECT_EQ(lines[14] + "\n", record_of({h(4, 4), h(5, 1), h(5, 2)}));
  EXPECT_EQ(lines[17] + "\n", record_of({h(6, 4), h(6, 5), h(6, 6)}));
}

TEST(DerivativeRuns, ThreeAtomHessianIsFifteenRecordsAcrossRowBreaks) {
  TempDir dir;
  write_sample_inputs(dir.path(), 3);
  RunResult result = run_in(dir, "3", "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> lines = lines_of(results_of(dir));
  // 1 energy, 3 gradient, 2 polarizability and 9 dipole-derivative records,
  // then the 45 values of the Hessian in 15.
  ASSERT_EQ(lines.size(), 30u);
  auto h = [](int i, int j) { return sample_element(i, j); };
  // Index 14 is the last dipole-derivative record, a placeholder of zeros; the Hessian follows
  // directly at 15.
  EXPECT_EQ(lines[14] + "\n", record_of({0, 0, 0}));
  EXPECT_EQ(lines[15] + "\n", record_of({h(1, 1), h(2, 1), h(2, 2)}));
  EXPECT_EQ(lines[18] + "\n", record_of({h(4, 4), h(5, 1), h(5, 2)}));
  // The last record holds values 43 to 45 of the triangle, the end of row 9. With five columns to
  // a block these come from the second block, while the start of that row came from the first.
  EXPECT_EQ(lines[29] + "\n", record_of({h(9, 7), h(9, 8), h(9, 9)}));
}

// The Hessian's records hold every shape of value beside ordinary ones, in
// every place of a record: zeros of both signs, infinities, a NaN,
// subnormals, two- and three-digit exponents at their ends, the largest
// value. Each record is the fields of the values its row lines print; the
// records of decimal cells are built whole, those with another cell field
// by field.
TEST(DerivativeRuns, HessianRecordsOfEveryShapeAreTheFieldsOfTheirValues) {
  const double shapes[] = {std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           0.0,
                           -0.0,
                           std::numeric_limits<double>::denorm_min(),
                           -1e-310,
                           1.5e-150,
                           -2.5e+200,
                           9.8765432101e-100,
                           -1.2345678901e-99,
                           9.9999999999e+98,
                           1.2345678901e+99,
                           1.7976931348e+308,
                           -2.2250738585e-308};
  const int count = static_cast<int>(sizeof shapes / sizeof shapes[0]);
  // A negative value of a three-digit exponent takes 18 characters: in the
  // first column of a block its sign would stand before the values begin.
  auto element = [&](int row, int column) {
    // The pick runs from 0 to 29: the lower half selects a shape, the upper half an ordinary
    // sample value. Element (1, 1) has pick 8, which is -2.5e+200; it is wide and in the first
    // column of a block, so it is written as +2.5e+200.
    const int pick = (row * 5 + column * 3) % (2 * count);
    const double value = pick < count ? shapes[pick] : sample_element(row, column);
    // Wide means a three-digit exponent or an infinity. A NaN fails both comparisons and zero is
    // excluded by name, so neither counts as wide; -1.2345678901e-99 has a two-digit exponent and
    // keeps its sign in every column.
    const bool wide = std::fabs(value) > 1e99 || (value != 0 && std::fabs(value) < 1e-99);
    return wide && (column - 1) % 5 == 0 ? std::fabs(value) : value;
  };
  // The value a row line's text stands for (%19.10E keeps 11 digits).
  auto printed = [](double value) {
    // The expected value must come from the printed digits, because the binary sees only the text
    // and not the double behind it. The sign of -0.0 and the words for infinity and NaN survive
    // the trip through strtod.
    char text[40];
    std::snprintf(text, sizeof text, "%.10E", value);
    return std::strtod(text, nullptr);
  };
  // Order 12 takes three column blocks, of 5, 5 and 2 columns, so the shapes also pass through a
  // short last block.
  const int natoms = 4;
  const int order = 3 * natoms;
  TempDir dir;
  write_sample_inputs(dir.path(), natoms);
  // Takes the place of the sample mol.hess; the sample gradient file stays in use.
  write_file(dir.file("mol.hess"), hess_text(order, element));
  RunResult result = run_in(dir, std::to_string(natoms), "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<double> stream;
  for (int row = 1; row <= order; ++row) {
    for (int column = 1; column <= row; ++column) stream.push_back(printed(element(row, column)));
  }
  std::string hessian;
  // Reading at + 2 stays in range because the triangle of order 3n has 3n(3n + 1)/2 values, a
  // multiple of 3 for any n. Here that is 78 values in 26 records.
  for (std::size_t at = 0; at < stream.size(); at += 3) {
    hessian += record_of({stream[at], stream[at + 1], stream[at + 2]});
  }
  const std::string results = results_of(dir);
  // Keeps the subtraction in the next check from wrapping below zero when the file is too short.
  ASSERT_GT(results.size(), hessian.size());
  // The comparison is between texts, so a NaN can match and -0.0 is told apart from 0.0, which
  // comparing doubles would not allow.
  EXPECT_EQ(results.substr(results.size() - hessian.size()), hessian);
  // The tail comparison says nothing of what stands before it. The count does: 1 + 4 + 2 + 12 + 26
  // = 45 records.
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'),
            1 + natoms + 2 + 3 * natoms + static_cast<long>(stream.size() / 3));
}

struct SizeCase {
  int natoms;
  int nderiv;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeCase; without it a failing case would be shown as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.natoms << " atoms, order " << c.nderiv;
}

class DerivativeRunSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DerivativeRunSizes, WholeResultsFile) {
  TempDir dir;
  write_sample_inputs(dir.path(), GetParam().natoms);
  RunResult result =
      run_in(dir, std::to_string(GetParam().natoms), std::to_string(GetParam().nderiv));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // A negative atom count must give the same file as zero atoms, hence the clamp.
  EXPECT_EQ(results_of(dir),
            expected_results(std::max(GetParam().natoms, 0), GetParam().nderiv == 2));
}

// With blocks of five columns the sizes cover each way a Hessian can end: one atom fills 3 columns
// of a single block, three atoms leave a last block of 4, four leave 2, five fill three blocks
// exactly, and seven leave a single column. Counts of -1 and 0 are run in both orders.
INSTANTIATE_TEST_SUITE_P(Sizes, DerivativeRunSizes,
                         ::testing::Values(SizeCase{-1, 1}, SizeCase{-1, 2}, SizeCase{0, 1},
                                           SizeCase{0, 2}, SizeCase{1, 2}, SizeCase{2, 1},
                                           SizeCase{3, 2}, SizeCase{4, 2}, SizeCase{5, 2},
                                           SizeCase{7, 2}));

// Row lines are taken by the layout of the rows before them, their line feed
// looked for where that layout ends: lines that end elsewhere, or with CR
// LF, are read as any other line is.
TEST(DerivativeRuns, RowLinesThatLeaveTheLearnedLayoutAreReadByTheRules) {
  const int natoms = 4;
  const std::string hess = hess_text(3 * natoms, sample_element);
  const std::size_t marker = hess.find("$hessian\n");
  ASSERT_NE(marker, std::string::npos);
  // Row line 7 of the first block.
  const std::size_t row_seven = hess.find("\n      7 ", marker) + 1;
  // The search result had 1 added to step over the line feed, so a failed search, npos + 1, shows
  // up as 0.
  ASSERT_NE(row_seven, 0u);

  // Only the part from the marker on gets CR LF, so the marker line, the block headers and the
  // rows change while the text before them keeps plain line feeds.
  std::string crlf = hess.substr(0, marker);
  for (char c : hess.substr(marker)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string longer = hess;
  longer.insert(hess.find('\n', row_seven), "   ");  // blanks after the values
  {
    for (const std::string& text : {crlf, longer}) {
      TempDir dir;
      write_sample_inputs(dir.path(), natoms);
      write_file(dir.file("mol.hess"), text);
      RunResult result = run_in(dir, std::to_string(natoms), "2");
      ASSERT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(results_of(dir), expected_results(natoms, true));
    }
  }
  // A line feed among the first nine characters, the line as long as the
  // others: row 7 ends before its values and holds none.
  for (std::size_t at : {0, 3, 7, 8}) {
    // Each turn starts from the intact text, so just one character differs from a good file.
    std::string split = hess;
    // The character is replaced, not inserted, so the following lines keep their offsets and a
    // line feed still stands where the layout expects one. Values begin at the tenth character, so
    // a row that ends at offset 8 or earlier has none.
    split[row_seven + at] = '\n';
    TempDir dir;
    write_sample_inputs(dir.path(), natoms);
    write_file(dir.file("mol.hess"), split);
    RunResult result = run_in(dir, std::to_string(natoms), "2");
    EXPECT_EQ(result.exit_code, 24) << "line feed at " << at << ": " << result.err;
    // Unit -5 is the read from the row's own text. Unit 10 here would mean that the run had
    // reached the end of mol.hess instead.
    EXPECT_NE(result.err.find("unit -5"), std::string::npos) << result.err;
  }
}

// The directory has no mol.hess, so a run that tried to open it would end with status 29. Orders
// other than 2, even 0 and -1, give the first-derivative file.
TEST(DerivativeRuns, OtherOrdersNeverOpenTheHessianFile) {
  for (const char* nderiv : {"0", "1", "3", "-1", "2.5e0x"}) {
    TempDir dir;
    write_file(dir.file("mol.engrad"), engrad_text(-76.5, sample_components(2)));
    RunResult result = run_in(dir, "2", nderiv);
    // Text that is no number is refused with 59 while the arguments are read; the results are not
    // compared in this case.
    if (std::string(nderiv) == "2.5e0x") {
      EXPECT_EQ(result.exit_code, 59);
      continue;
    }
    EXPECT_EQ(result.exit_code, 0) << nderiv << result.err;
    EXPECT_EQ(results_of(dir), expected_results(2, false)) << nderiv;
  }
}

// The eleven records are seven skipped ones, the energy on the eighth and three more skipped ones;
// without atoms no component is wanted after them. mol.hess has a marker but no block, and the run
// must still succeed, since a Hessian of order 0 has no values.
TEST(DerivativeRuns, ZeroAtomsNeedOnlyElevenGradientRecords) {
  TempDir dir;
  write_file(dir.file("mol.engrad"), "1\n2\n3\n4\n5\n6\n7\n-76.5\n9\n10\n11\n");
  write_file(dir.file("mol.hess"), "$hessian\nanything\n");
  RunResult result = run_in(dir, "0", "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The energy record, two polarizability records and two empty records.
  EXPECT_EQ(results_of(dir),
            record_of({-76.5, 0, 0, 0}) + record_of({0, 0, 0}) + record_of({0, 0, 0}) + "\n\n");
}

// Builds a mol.engrad with the first value on record 8 and the others from record 12 on, one to a
// record. The filler records are not numbers, so a reader that lost count would not take one for a
// value unnoticed. The s records follow the energy even when it is the only value given.
std::string engrad_lines(const std::vector<std::string>& values) {
  std::string text = "c1\nc2\nc3\nc4\nc5\nc6\nc7\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += values[i] + "\n";
    if (i == 0) text += "s1\ns2\ns3\n";
  }
  return text;
}

// One broken mol.engrad with the exit status it must cause and the number of atoms whose gradient
// records must still be in the results.
struct GradientFailure {
  std::string name;
  std::string engrad;
  int status;
  int complete_atoms;  // -1: not even the energy record
};

void PrintTo(const GradientFailure& c, std::ostream* os) { *os << c.name; }

class GradientFileFailures : public ::testing::TestWithParam<GradientFailure> {};

// An atom's record is written once all three of its components are read, so a failure within an
// atom leaves nothing of that atom. The run asks for order 2 without a mol.hess: the gradient file
// must fail before the Hessian file is needed.
TEST_P(GradientFileFailures, LeaveTheCompletedRecords) {
  TempDir dir;
  write_file(dir.file("mol.engrad"), GetParam().engrad);
  RunResult result = run_in(dir, "2", "2");
  EXPECT_EQ(result.exit_code, GetParam().status);
  std::string expected;
  if (GetParam().complete_atoms >= 0) {
    expected = record_of({-76.5, 0, 0, 0});
    // The cases give each complete atom the components 1, 2, 3, so one record serves for all.
    for (int atom = 0; atom < GetParam().complete_atoms; ++atom) expected += record_of({1, 2, 3});
  }
  EXPECT_EQ(results_of(dir), expected);
  std::string label = GetParam().status == 29 ? "file not found" : "";
  // Bad values are reported against unit 10 and the file itself, unlike those in Hessian rows,
  // which name the internal read.
  EXPECT_NE(diagnostic_lines(result.err).find("unit 10, file " + cwd_of(dir) + "/mol.engrad\n"),
            std::string::npos)
      << result.err;
}

// Status 24 is end of file, 59 a syntax error and 64 a conversion error. Similar text can fall on
// either side: "-76e3.5", whose only period is in the exponent, gives 64, while "-2.e+1.", with a
// second period, gives 59; ".true." gives 64 but "2*.T." gives 59.
INSTANTIATE_TEST_SUITE_P(
    Points, GradientFileFailures,
    ::testing::Values(
        GradientFailure{"EndsBeforeEnergy", "1\n2\n3\n4\n5\n6\n7\n", 24, -1},
        GradientFailure{"BadEnergy", engrad_lines({"-76.5x"}), 59, -1},
        GradientFailure{"OverflowingEnergy", engrad_lines({"1e999"}), 64, -1},
        GradientFailure{"EightRecords", "1\n2\n3\n4\n5\n6\n7\n-76.5\n", 24, 0},
        GradientFailure{"EndsAfterFirstAtom", engrad_lines({"-76.5", "1", "2", "3"}), 24, 1},
        GradientFailure{"EndsInsideSecondAtom", engrad_lines({"-76.5", "1", "2", "3", "1", "2"}),
                        24, 1},
        GradientFailure{"BadComponent", engrad_lines({"-76.5", "1", "2", "3", "1", "two"}), 59, 1},
        GradientFailure{"TruthComponent", engrad_lines({"-76.5", "1", "2", "3", ".true."}), 64, 1},
        GradientFailure{"RepeatedPairEnergy", engrad_lines({"2*(-76.5,0.0)"}), 59, -1},
        GradientFailure{"RepeatedTruthComponent", engrad_lines({"-76.5", "1", "2", "3", "2*.T."}),
                        59, 1},
        GradientFailure{"PeriodInExponentEnergy", engrad_lines({"-76e3.5"}), 64, -1},
        GradientFailure{"SecondPeriodComponent",
                        engrad_lines({"-76.5", "1", "2", "3", "1", "-2.e+1."}), 59, 1}));

// The 1e9 records are there to be noticed: a reader that counted the blank record as the energy's
// would take record 12 as the first component and put 1e9 into the gradient.
TEST(GradientFileRules, BlankLinesBeforeTheEnergyShiftTheSkippedRecords) {
  TempDir dir;
  // Record 8 is blank; the energy stands on record 9, records 10 to 12 are
  // skipped, and the components follow.
  write_file(dir.file("mol.engrad"), "1\n2\n3\n4\n5\n6\n7\n   \n-76.5\n1e9\n1e9\n1e9\n1\n2\n3\n");
  RunResult result = run_in(dir, "1", "1");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(results_of(dir), record_of({-76.5, 0, 0, 0}) + record_of({1, 2, 3}));
}

// Each read takes one value and leaves the rest of its record. The energy takes -76.5 and drops
// both sevens, x takes 1 and drops "2 3", and y and z then come from the next two records, giving
// 1, 4, 5.
TEST(GradientFileRules, ThreeValuesOnOneLineShiftTheComponents) {
  TempDir dir;
  write_file(dir.file("mol.engrad"), engrad_lines({"-76.5 7 7", "1 2 3", "4", "5", "6", "7", "8"}));
  RunResult result = run_in(dir, "2", "1");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(results_of(dir),
            record_of({-76.5, 0, 0, 0}) + record_of({1, 4, 5}) + record_of({6, 7, 8}));
}

// Both "," and "/" complete a read without assigning anything, so the variable still holds the
// previous atom's value. Atom 2 keeps y = 2 from atom 1, giving 4, 2, 6, and atom 3 keeps x = 4
// from atom 2, giving 4, 8, 9.
TEST(GradientFileRules, EmptyValueKeepsThePreviousAtomsComponent) {
  TempDir dir;
  write_file(dir.file("mol.engrad"),
             engrad_lines({"-76.5", "1", "2", "3", "4", ",", "6", "/", "8", "9"}));
  RunResult result = run_in(dir, "3", "1");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(results_of(dir), record_of({-76.5, 0, 0, 0}) + record_of({1, 2, 3}) +
                                 record_of({4, 2, 6}) + record_of({4, 8, 9}));
}

// The text in `before` has to end with the marker line and its line feed, because the order and
// the block header are added straight after it.
std::string hess_with_rows(const std::string& before, const std::vector<std::string>& rows) {
  // One atom: a single block of three columns.
  std::string text = before + "3\n header\n";
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// The matrix is not symmetric on purpose. The results must show the lower triangle 1, 4, 5, 7, 8,
// 9; a 2, 3 or 6 would mean that rows and columns were exchanged.
const std::vector<std::string> plain_rows = {"      1   1.0 2.0 3.0", "      2   4.0 5.0 6.0",
                                             "      3   7.0 8.0 9.0"};

// The whole file of a one-atom run: energy, one gradient record, two polarizability and three
// dipole-derivative placeholders, then the six triangle values in two records. It fits only a
// mol.engrad with energy -76.5 and components 1, 2, 3.
std::string one_atom_results(double h11, double h21, double h22, double h31, double h32,
                             double h33) {
  std::string text = record_of({-76.5, 0, 0, 0}) + record_of({1, 2, 3});
  text += record_of({0, 0, 0}) + record_of({0, 0, 0});
  for (int i = 0; i < 3; ++i) text += record_of({0, 0, 0});
  return text + record_of({h11, h21, h22}) + record_of({h31, h32, h33});
}

struct MarkerCase {
  std::string name;
  std::string before_marker;  // lines up to and including the marker line
  bool found;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class HessianMarker : public ::testing::TestWithParam<MarkerCase> {};

// A line that does not match is passed over like any other text, so without a match the search
// runs to the end of mol.hess and ends with 24 on unit 10.
TEST_P(HessianMarker, MatchesOnlyTheExactPaddedWord) {
  TempDir dir;
  write_file(dir.file("mol.engrad"), engrad_lines({"-76.5", "1", "2", "3"}));
  write_file(dir.file("mol.hess"), hess_with_rows(GetParam().before_marker, plain_rows));
  RunResult result = run_in(dir, "1", "2");
  if (GetParam().found) {
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(results_of(dir), one_atom_results(1, 4, 5, 7, 8, 9));
  } else {
    EXPECT_EQ(result.exit_code, 24);
    EXPECT_EQ(diagnostic_lines(result.err),
              "gradpack: severe (24): end-of-file during read, unit 10, file " + cwd_of(dir) +
                  "/mol.hess\n");
  }
}

// The first 80 characters of the line must be the word followed by blanks. "$hessian" and 72
// blanks fill them exactly, so "tail" starts at column 81 and is not seen, while an x before that
// spoils the match. A tab is no blank, but the carriage return of a CR LF line is dropped.
INSTANTIATE_TEST_SUITE_P(
    Variants, HessianMarker,
    ::testing::Values(MarkerCase{"Plain", "$job\n\n$hessian\n", true},
                      MarkerCase{"TrailingBlanks", "$hessian      \n", true},
                      MarkerCase{"CarriageReturn", "$hessian\r\n", true},
                      MarkerCase{"TextAfterColumn80", "$hessian" + std::string(72, ' ') + "tail\n",
                                 true},
                      MarkerCase{"Capitals", "$HESSIAN\n", false},
                      MarkerCase{"LeadingBlank", " $hessian\n", false},
                      MarkerCase{"Tab", "$hessian\t\n", false},
                      MarkerCase{"TextBeforeColumn80", "$hessian   x\n", false},
                      MarkerCase{"LongerWord", "$hessian_matrix\n", false}));

struct RowCase {
  std::string name;
  std::vector<std::string> rows;
  std::vector<double> triangle;  // H11 H21 H22 H31 H32 H33
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class HessianRowRules : public ::testing::TestWithParam<RowCase> {};

// A row's values are read from the slice of columns 10 to 200 alone: text before it, such as the
// row number, is never parsed, and text after it is cut off even within a number.
TEST_P(HessianRowRules, ValuesComeFromColumns10To200) {
  TempDir dir;
  write_file(dir.file("mol.engrad"), engrad_lines({"-76.5", "1", "2", "3"}));
  write_file(dir.file("mol.hess"), hess_with_rows("$hessian\n", GetParam().rows));
  RunResult result = run_in(dir, "1", "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::vector<double>& t = GetParam().triangle;
  EXPECT_EQ(results_of(dir), one_atom_results(t[0], t[1], t[2], t[3], t[4], t[5]));
}

// Reading stops once the row has its three values, so the x after the third is no error. An empty
// value or a slash leaves zero. A repeat count fills several columns, of which only the lower
// triangle is kept: "3*1.5" in row 1 gives just H11. For the cut at column 200, 17 characters and
// 182 blanks put the 9 of "91234" on column 200, and the value read is 9.
INSTANTIATE_TEST_SUITE_P(
    Rules, HessianRowRules,
    ::testing::Values(
        RowCase{"ExtraValuesIgnored",
                {"      1   1.0 2.0 3.0 9.9", "      2   4.0 5.0 6.0 x", "      3   7 8 9 10 11"},
                {1, 4, 5, 7, 8, 9}},
        // The value starting at character 8 loses its first two characters.
        RowCase{"ValueBeforeColumn10",
                {"1234567123.5 2.0 3.0", "      2   4.0 5.0 6.0", "      3   7.0 8.0 9.0"},
                {3.5, 4, 5, 7, 8, 9}},
        RowCase{"ValueAcrossColumn200",
                {"      1   1.0 2.0 3.0", "      2   4.0 5.0 6.0",
                 "      3   7.0 8.0" + std::string(200 - 17 - 1, ' ') + "91234"},
                {1, 4, 5, 7, 8, 9}},
        RowCase{"EmptyValueKeepsZero",
                {"      1   1.0 2.0 3.0", "      2   4.0,,6.0", "      3   7.0 8.0 /"},
                {1, 4, 0, 7, 8, 0}},
        RowCase{"RepeatForm",
                {"      1   3*1.5", "      2   2*2.5 6", "      3   7 2*8"},
                {1.5, 2.5, 2.5, 7, 8, 8}},
        RowCase{"DExponents",
                {"      1   1.0D0 2 3", "      2   4.0d+00 5.0Q0 6", "      3   .7D1 8 9"},
                {1, 4, 5, 7, 8, 9}}));

TEST(HessianRowRules, ValueCrossingColumn200IsCut) {
  TempDir dir;
  write_file(dir.file("mol.engrad"), engrad_lines({"-76.5", "1", "2", "3"}));
  // One blank fewer than in the ValueAcrossColumn200 case: 17 + 181 = 198 characters come first,
  // so 9 and 1 fall on columns 199 and 200 and the value is 91.
  std::string third = "      3   7.0 8.0" + std::string(200 - 17 - 2, ' ') + "91234";
  write_file(dir.file("mol.hess"),
             hess_with_rows("$hessian\n", {plain_rows[0], plain_rows[1], third}));
  RunResult result = run_in(dir, "1", "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(results_of(dir), one_atom_results(1, 4, 5, 7, 8, 91));
}

TEST(HessianRowRules, SecondMarkerLineIsOrdinaryText) {
  TempDir dir;
  write_file(dir.file("mol.engrad"), engrad_lines({"-76.5", "1", "2", "3"}));
  // The second marker stands where the block header is read, and is skipped.
  write_file(dir.file("mol.hess"), "$hessian\n3\n$hessian\n" + plain_rows[0] + "\n" +
                                       plain_rows[1] + "\n" + plain_rows[2] + "\n");
  RunResult result = run_in(dir, "1", "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(results_of(dir), one_atom_results(1, 4, 5, 7, 8, 9));
}

// An "@" in the message stands for the full path of mol.hess, which is known only once the test
// has made its directory.
struct HessianFailure {
  std::string name;
  std::string hess;  // empty: no mol.hess at all
  int status;
  std::string message;  // the diagnostic line after "gradpack: severe (N): "
};

void PrintTo(const HessianFailure& c, std::ostream* os) { *os << c.name; }

class HessianFileFailures : public ::testing::TestWithParam<HessianFailure> {};

// No Hessian record may appear even when the first rows were good: the triangle is complete before
// any of it is written. The zero records for polarizability and dipole derivatives are written
// before mol.hess is opened, so they are present even when that file is missing.
TEST_P(HessianFileFailures, LeaveThePlaceholderRecords) {
  TempDir dir;
  write_file(dir.file("mol.engrad"), engrad_lines({"-76.5", "1", "2", "3"}));
  if (!GetParam().hess.empty()) write_file(dir.file("mol.hess"), GetParam().hess);
  RunResult result = run_in(dir, "1", "2");
  EXPECT_EQ(result.exit_code, GetParam().status);
  std::string message = GetParam().message;
  std::size_t at = message.find("@");
  if (at != std::string::npos) message.replace(at, 1, cwd_of(dir) + "/mol.hess");
  std::string diagnostic = diagnostic_lines(result.err);
  // Other diagnostic lines may come first, such as a system message for a missing file, so the
  // comparison starts at the severe line. If there is none, substr throws and the test fails.
  EXPECT_EQ(diagnostic.substr(diagnostic.find("gradpack: severe")),
            "gradpack: severe (" + std::to_string(GetParam().status) + "): " + message + "\n");
  std::string expected = record_of({-76.5, 0, 0, 0}) + record_of({1, 2, 3});
  expected += record_of({0, 0, 0}) + record_of({0, 0, 0});
  for (int i = 0; i < 3; ++i) expected += record_of({0, 0, 0});
  EXPECT_EQ(results_of(dir), expected);
}

// The unit tells where the data ran out. A file that ends before its rows do is reported on unit
// 10 with its path; a row with too few values ends the internal read, unit -5. As in the gradient
// file, a second period in a value gives 59, and a single one placed in the exponent gives 64.
INSTANTIATE_TEST_SUITE_P(
    Points, HessianFileFailures,
    ::testing::Values(
        HessianFailure{"Missing", "", 29, "file not found, unit 10, file @"},
        HessianFailure{"NoMarker", "$job\n1 2 3\n", 24, "end-of-file during read, unit 10, file @"},
        HessianFailure{"EndsAfterMarker", "$hessian\n", 24,
                       "end-of-file during read, unit 10, file @"},
        HessianFailure{"EndsInsideBlock", hess_with_rows("$hessian\n", {plain_rows[0]}), 24,
                       "end-of-file during read, unit 10, file @"},
        HessianFailure{
            "TooFewValues",
            hess_with_rows("$hessian\n", {plain_rows[0], "      2   4.0 5.0", plain_rows[2]}), 24,
            "end-of-file during read, unit -5, file Internal List-Directed Read"},
        HessianFailure{"ShortRowLine",
                       hess_with_rows("$hessian\n", {plain_rows[0], "      2", plain_rows[2]}), 24,
                       "end-of-file during read, unit -5, file Internal List-Directed Read"},
        HessianFailure{
            "BadValue",
            hess_with_rows("$hessian\n", {plain_rows[0], "      2   4.0 5.0 6.0.1", plain_rows[2]}),
            59, "list-directed I/O syntax error, unit -5, file Internal List-Directed Read"},
        HessianFailure{"RepeatedPair",
                       hess_with_rows("$hessian\n",
                                      {plain_rows[0], "      2   2*(4.0,0.0) 6.0", plain_rows[2]}),
                       59,
                       "list-directed I/O syntax error, unit -5, file Internal List-Directed Read"},
        HessianFailure{
            "PeriodInExponent",
            hess_with_rows("$hessian\n", {plain_rows[0], "      2   4.0 5.0 6e1.", plain_rows[2]}),
            64, "input conversion error, unit -5, file Internal List-Directed Read"},
        // Rows of one printed layout, the last with a second period where the
        // layout has an exponent digit.
        HessianFailure{
            "SecondPeriodInAPrintedRow",
            hess_with_rows("$hessian\n",
                           {"      1   1.0000000000E+00   2.0000000000E+00   3.0000000000E+00",
                            "      2   4.0000000000E+00   5.0000000000E+00   6.0000000000E+00",
                            "      3   7.0000000000E+00   8.0000000000E+0.   9.0000000000E+00"}),
            59, "list-directed I/O syntax error, unit -5, file Internal List-Directed Read"},
        HessianFailure{
            "OverflowingValue",
            hess_with_rows("$hessian\n", {plain_rows[0], "      2   4.0 5.0 1e400", plain_rows[2]}),
            64, "input conversion error, unit -5, file Internal List-Directed Read"}));

TEST(HessianStorage, UnavailableStorageIsReportedBeforeTheMissingFile) {
#ifdef GRADPACK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime reserves more address space than the limit allows";
#endif
  if (under_emulation()) GTEST_SKIP() << emulator_keeps_address_limit;
  TempDir dir;
  const int natoms = 3000;  // the kept triangle alone is about 324 MB
  write_file(dir.file("mol.engrad"), engrad_text(-76.5, sample_components(natoms)));
  RunOptions options{.directory = dir.path()};
  // The limit is set in the child, so the test process keeps its own address space. Order 9000
  // needs 9000 * 9001 / 2 = 40,504,500 doubles, about 324 MB, which cannot fit into 256 MB.
  options.in_child = [] {
    rlimit limit{256ull << 20, 256ull << 20};
    ::setrlimit(RLIMIT_AS, &limit);
  };
  RunResult result = run_gradpack({"out.txt", std::to_string(natoms), "2"}, options);
  // There is no mol.hess here either, so status 41 rather than 29 shows that the storage is
  // requested before the file is opened.
  EXPECT_EQ(result.exit_code, 41);
  EXPECT_EQ(diagnostic_lines(result.err), "gradpack: severe (41): insufficient virtual memory\n");
  std::string results = results_of(dir);
  // All 1 + 3000 + 2 + 9000 = 12,003 records before the Hessian must have reached the file despite
  // the failure.
  EXPECT_EQ(static_cast<std::size_t>(std::count(results.begin(), results.end(), '\n')),
            1u + natoms + 2 + 3 * natoms);
}

// The batching contract: how many writes carry the records, and that they
// carry each byte once.
TEST(ResultsWrites, RegularFileGetsBlocksDeviceGetsOneWritePerRecord) {
  TempDir dir;
  const int natoms = 50;
  write_sample_inputs(dir.path(), natoms);
  // The last term is the Hessian's record count, 3n(3n + 1)/2 values in threes. For 50 atoms it is
  // 3775, and the total is 3978.
  const long records = 1 + natoms + 2 + 3 * natoms + natoms * (3 * natoms + 1) / 2;
  const long bytes = static_cast<long>(expected_results(natoms, true).size());
  // A regular file: one write for the first-derivative stage, one for the
  // placeholders before mol.hess is opened, one for the Hessian (230 KB; all
  // of it within one block).
  RunResult result = run_in(dir, std::to_string(natoms), "2");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.write_calls, 3);
  EXPECT_EQ(result.written_bytes, bytes);
  // A device: one write per record.
  result = run_gradpack({"/dev/null", std::to_string(natoms), "2"}, {.directory = dir.path()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The byte count must equal the regular file's: only the grouping into writes differs, not the
  // records.
  EXPECT_EQ(result.write_calls, records);
  EXPECT_EQ(result.written_bytes, bytes);
}

// A regular file gets a first-derivative run's records at the stage's end:
// a run of a thousand atoms makes the system calls of a run of ten, the one
// write among them.
TEST(ResultsWrites, FirstDerivativeRunCallsTheSystemAsOftenForAnyAtomCount) {
  if (under_emulation()) {
    GTEST_SKIP() << "the emulator's own system calls (loading the program, reading /proc) are "
                    "counted in /proc with the program's";
  }
  // The -1 marks a count that was never filled in.
  struct Calls {
    long reads = -1;
    long writes = -1;
  };
  // The checks inside are EXPECT, because ASSERT returns without a value and cannot stand in a
  // function that returns one.
  auto calls_of_a_run = [](int natoms) {
    TempDir dir;
    write_sample_inputs(dir.path(), natoms, false);
    RunResult result = run_in(dir, std::to_string(natoms), "1");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string expected = expected_results(natoms, false);
    EXPECT_EQ(results_of(dir), expected) << natoms;
    EXPECT_EQ(result.written_bytes, static_cast<long>(expected.size())) << natoms;
    return Calls{result.read_calls, result.write_calls};
  };
  const Calls few = calls_of_a_run(10);
  const Calls many = calls_of_a_run(1000);
  // Without this, two runs whose counts could not be obtained would compare equal and the test
  // would pass on nothing.
  ASSERT_GT(few.reads, 0) << "no I/O accounting in /proc";
  EXPECT_EQ(many.reads, few.reads);
  EXPECT_EQ(many.writes, few.writes);
  EXPECT_EQ(many.writes, 1);
}

// The records before the Hessian are in the file while mol.hess is read: a
// mol.hess that is a FIFO with no writer keeps the run waiting in that read.
TEST(ResultsWrites, RecordsBeforeTheHessianAreHandedOverBeforeItIsRead) {
  TempDir dir;
  const int natoms = 40;
  // The false leaves mol.hess out, so that mkfifo can create that name.
  write_sample_inputs(dir.path(), natoms, false);
  ASSERT_EQ(::mkfifo(dir.file("mol.hess").c_str(), 0600), 0);
  // The energy record, then gradient, polarizability and dipole-derivative
  // records of three fields each.
  const std::size_t records_of_three = natoms + 2 + 3 * natoms;
  // For 40 atoms this is 81 + 162 * 61 = 9963 bytes, everything up to the last dipole-derivative
  // record.
  const std::string before_the_hessian =
      expected_results(natoms, true)
          .substr(0, results_layout::record_bytes(4) +
                         records_of_three * results_layout::record_bytes(3));
  RunningGradpack running =
      start_gradpack({"out.txt", std::to_string(natoms), "2"}, {.directory = dir.path()});
  bool waiting = false;
  // Polls up to a thousand times with pauses of 10 ms, so a slow start is tolerated for about ten
  // seconds and a run that never blocks cannot hang the test.
  for (int attempt = 0; attempt < 1000 && !waiting; ++attempt) {
    waiting = sleeps_in_system_call(running.pid, "0 ");
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // This check and the next do not end the test on failure, so the child is still signalled and
  // collected below.
  EXPECT_TRUE(waiting) << "the run never waited in a read of mol.hess";
  // Read while the process is still alive, so the records cannot have come from a flush at its
  // exit.
  EXPECT_EQ(results_of(dir), before_the_hessian);
  ::kill(running.pid, SIGTERM);
  RunResult result = finish_gradpack(running);
  // The run turns SIGTERM into an ordinary exit with status 1, and the handling must not add to
  // the results, as the next check shows.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(results_of(dir), before_the_hessian);
}

// Linux refuses every write to /dev/full for lack of space. A device gets each record in its own
// write, so the energy record already fails; the system's message precedes the severe line.
TEST(ResultsWrites, FullDeviceFailsAtTheFirstRecord) {
  TempDir dir;
  write_sample_inputs(dir.path(), 1);
  RunResult result = run_gradpack({"/dev/full", "1", "2"}, {.directory = dir.path()});
  EXPECT_EQ(result.exit_code, 38);
  EXPECT_EQ(diagnostic_lines(result.err),
            "gradpack: No space left on device\n"
            "gradpack: severe (38): error during write, unit 11, file /dev/full\n");
}

TEST(ResultsWrites, RefusedBlockLeavesOnlyWholeRecords) {
  // A file-size limit refuses the Hessian block part way through a record.
  TempDir dir;
  write_sample_inputs(dir.path(), 20);
  const std::string complete = expected_results(20, true);
  // The whole file has 42,293 bytes, and the records before the Hessian end at 5083. So 5000 cuts
  // the placeholder block, 20011 falls inside the Hessian, and the last limit lacks just the final
  // line feed.
  for (std::size_t limit : {std::size_t{5000}, std::size_t{20011}, complete.size() - 1}) {
    RunOptions options{.directory = dir.path()};
    // By default SIGXFSZ would kill the process at the limit. With the signal ignored the write
    // fails with "File too large" instead, and the run can report it and tidy the file.
    options.in_child = [limit] {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit file_size{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &file_size);
    };
    RunResult result = run_gradpack({"out.txt", "20", "2"}, options);
    EXPECT_EQ(result.exit_code, 38) << limit;
    EXPECT_EQ(
        diagnostic_lines(result.err),
        "gradpack: File too large\ngradpack: severe (38): error during write, unit 11, file " +
            cwd_of(dir) + "/out.txt\n");
    std::string results = results_of(dir);
    ASSERT_LE(results.size(), limit);
    EXPECT_TRUE(results.empty() || results.back() == '\n');
    // What remains must be a prefix of the full file that ends at a record. For 20011 that is 81 +
    // 326 * 61 = 19,967 bytes; one more record would need 20,028.
    EXPECT_EQ(results, complete.substr(0, results.size())) << limit;
    EXPECT_GT(results.size() + results_layout::record_bytes(3), limit)
        << "every whole record that fitted is kept";
  }
}

}  // namespace
}  // namespace gradpack::testing
