// The two readers of results files that the README gives callers, run on
// results files of the built gradpack: the module gradpack_results run as a
// script, and the sed line that rewrites the exponents. Every value they give back must be the
// value gradpack read from its input, rounded to 12 significant digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A field holds the value correctly rounded to 12 significant digits, as
// the C library's printf rounds it.
double rounded_to_12_digits(double value) {
  if (!std::isfinite(value)) return value;
  char text[40];
  std::snprintf(text, sizeof text, "%.11e", value);
  return std::strtod(text, nullptr);
}

// A whole token as a number ("inf", "nan" and "Infinity" included); the
// token is refused when the number does not take all of it.
bool number_of(const std::string& token, double& value) {
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  return !token.empty() && end == token.c_str() + token.size();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The values of a pair of input files, read with the C library from their
// text: what gradpack converts.
struct InputValues {
  double energy = 0;
  std::vector<double> gradient;              // x, y, z of each atom
  std::vector<std::vector<double>> hessian;  // lower triangle, row by row
};

InputValues input_values(const std::string& directory, int natoms, int order) {
  InputValues values;
  const std::vector<std::string> engrad = lines_of(read_file(directory + "/mol.engrad"));
  EXPECT_TRUE(number_of(words_of(engrad.at(7)).at(0), values.energy)) << engrad.at(7);
  for (int k = 0; k < 3 * natoms; ++k) {
    double component = 0;
    EXPECT_TRUE(number_of(words_of(engrad.at(11 + k)).at(0), component)) << engrad.at(11 + k);
    values.gradient.push_back(component);
  }
  if (order != 2 || natoms <= 0) return values;
  // Blocks of five columns after the marker and the line after it, each a
  // header line and one line per row: the row's label, then its values.
  const std::vector<std::string> hess = lines_of(read_file(directory + "/mol.hess"));
  std::size_t at = 0;
  while (hess.at(at) != "$hessian") ++at;
  at += 2;
  const int m = 3 * natoms;
  std::vector<std::vector<double>> matrix(m, std::vector<double>(m));
  for (int first = 0; first < m; first += 5) {
    ++at;
    for (int row = 0; row < m; ++row, ++at) {
      const std::vector<std::string> words = words_of(hess.at(at));
      for (int column = first; column < std::min(first + 5, m); ++column) {
        EXPECT_TRUE(number_of(words.at(1 + column - first), matrix[row][column])) << hess.at(at);
      }
    }
  }
  for (int row = 0; row < m; ++row) {
    values.hessian.emplace_back(matrix[row].begin(), matrix[row].begin() + row + 1);
  }
  return values;
}

// Equal values, a NaN equal to a NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Compares one value a reader gave with the input value it stands for.
void expect_rounded(const std::string& token, double input, const std::string& where) {
  double got = 0;
  ASSERT_TRUE(number_of(token, got)) << where << ": '" << token << "' is no number";
  EXPECT_TRUE(same(got, rounded_to_12_digits(input)))
      << where << ": " << token << " for the input value " << input;
}

// Elements with three-digit exponents, both infinities and a NaN. A negative
// value with a three-digit exponent takes 18 characters of a %19.10E column:
// in a block's first column its sign would fall in character 9, before the
// values begin, so the first column of each block keeps two-digit exponents.
double wide_element(int row, int column) {
  const double value = sample_element(row, column);
  if (row == 2 && column == 1) return infinity;
  if (row == 3 && column == 1) return not_a_number;
  if (row == 3 && column == 2) return -infinity;
  if (row == column) return value * (row % 2 == 1 ? 1e-150 : 1e+200);  // positive
  if ((column - 1) % 5 != 0) return value * 1e-120;
  return value;
}

std::vector<double> wide_components(int natoms) {
  std::vector<double> components = sample_components(natoms);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i % 4 == 0) components[i] *= 1e-150;
    if (i % 4 == 1) components[i] *= 1e+250;
  }
  const double special[] = {infinity, not_a_number, -infinity};
  for (std::size_t i = 2, s = 0; i < components.size() && s < 3; i += 3, ++s) {
    components[i] = special[s];
  }
  return components;
}

struct ReaderCase {
  const char* name;
  int natoms;
  int order;
  bool shipped_example;  // examples/water as it is; otherwise generated inputs
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ResultsReaders : public ::testing::TestWithParam<ReaderCase> {
 protected:
  void SetUp() override {
    const ReaderCase& c = GetParam();
    if (c.shipped_example) {
      const std::string example = std::string(GRADPACK_SOURCE_DIR) + "/examples/water";
      std::filesystem::copy_file(example + "/mol.engrad", dir_.file("mol.engrad"));
      std::filesystem::copy_file(example + "/mol.hess", dir_.file("mol.hess"));
    } else {
      write_file(dir_.file("mol.engrad"),
                 engrad_text(-1.2345678901234567e+123, wide_components(c.natoms), true));
      write_file(dir_.file("mol.hess"), hess_text(3 * c.natoms, wide_element));
    }
    RunResult run = run_gradpack({"out.txt", std::to_string(c.natoms), std::to_string(c.order)},
                                 {.directory = dir_.path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    input_ = input_values(dir_.path(), c.natoms, c.order);
  }

  TempDir dir_;
  InputValues input_;
};

TEST_P(ResultsReaders, PythonReaderGivesTheInputValuesRounded) {
  const ReaderCase& c = GetParam();
  RunResult read =
      run_gradpack({std::string(GRADPACK_SOURCE_DIR) + "/python/gradpack_results.py", "out.txt",
                    std::to_string(c.natoms), std::to_string(c.order)},
                   {.directory = dir_.path(), .program = GRADPACK_PYTHON3, .on_host = true});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.err, "");
  const std::vector<std::string> lines = lines_of(read.out);
  ASSERT_EQ(lines.size(), 1 + input_.gradient.size() / 3 + input_.hessian.size()) << read.out;
  std::vector<std::string> words = words_of(lines[0]);
  ASSERT_EQ(words.size(), 2u) << lines[0];
  EXPECT_EQ(words[0], "energy");
  expect_rounded(words[1], input_.energy, "energy");
  for (std::size_t atom = 0; atom < input_.gradient.size() / 3; ++atom) {
    const std::string& line = lines[1 + atom];
    words = words_of(line);
    ASSERT_EQ(words.size(), 5u) << line;
    EXPECT_EQ(words[0] + " " + words[1], "gradient " + std::to_string(atom + 1));
    for (std::size_t i = 0; i < 3; ++i)
      expect_rounded(words[2 + i], input_.gradient[3 * atom + i], line);
  }
  for (std::size_t row = 0; row < input_.hessian.size(); ++row) {
    const std::string& line = lines[1 + input_.gradient.size() / 3 + row];
    words = words_of(line);
    ASSERT_EQ(words.size(), row + 3) << line;
    EXPECT_EQ(words[0] + " " + words[1], "hessian " + std::to_string(row + 1));
    for (std::size_t column = 0; column <= row; ++column) {
      expect_rounded(words[2 + column], input_.hessian[row][column], line);
    }
  }
}

// The sed script of the README's line "sed -E '...' FILE", as given there.
std::string readme_sed_script() {
  for (const std::string& line :
       lines_of(read_file(std::string(GRADPACK_SOURCE_DIR) + "/README.md"))) {
    const std::size_t begin = line.find("sed -E '");
    if (begin == std::string::npos) continue;
    const std::size_t script = begin + 8;
    const std::size_t end = line.find('\'', script);
    if (end != std::string::npos) return line.substr(script, end - script);
  }
  return "";
}

TEST_P(ResultsReaders, ReadmeSedLineLeavesNumbersTheCLibraryReads) {
  const ReaderCase& c = GetParam();
  const std::string script = readme_sed_script();
  ASSERT_NE(script, "") << "no line \"sed -E '...'\" in README.md";
  RunResult sed =
      run_gradpack({"-E", script, "out.txt"},
                   {.directory = dir_.path(), .program = GRADPACK_SED, .on_host = true});
  ASSERT_EQ(sed.exit_code, 0) << sed.err;
  // Every value of the file, record after record.
  std::vector<double> expected = {input_.energy, 0, 0, 0};
  expected.insert(expected.end(), input_.gradient.begin(), input_.gradient.end());
  if (c.order == 2) {
    expected.insert(expected.end(), 6 + input_.gradient.size() * 3, 0.0);
    for (const std::vector<double>& row : input_.hessian) {
      expected.insert(expected.end(), row.begin(), row.end());
    }
  }
  const std::vector<std::string> words = words_of(sed.out);
  ASSERT_EQ(words.size(), expected.size()) << sed.out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    expect_rounded(words[i], expected[i], "value " + std::to_string(i + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedAndGenerated, ResultsReaders,
                         ::testing::Values(ReaderCase{"ShippedExample", 3, 2, true},
                                           ReaderCase{"TwoAtomsOrder1", 2, 1, false},
                                           ReaderCase{"NoAtomOrder2", 0, 2, false},
                                           ReaderCase{"OneAtomOrder2", 1, 2, false},
                                           ReaderCase{"FourAtomsOrder2ThreeBlocks", 4, 2, false}),
                         [](const ::testing::TestParamInfo<ReaderCase>& named) {
                           return std::string(named.param.name);
                         });

}  // namespace
}  // namespace gradpack::testing
