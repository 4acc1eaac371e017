// Row fields read by a learned layout against the general scanner, bit for
// bit: rows of printed values in many widths and precisions, and the same
// rows with one byte changed, where the layout must either decline or give
// what the general scanner gives.

#include "input/row_layout.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cell_printer.h"
#include "input/scan_general.h"
#include "input_test_helpers.h"
#include "output/cell_field.h"
#include "output/render_real.h"

namespace gradpack::testing {
namespace {

// No value read from a field makes this cell: it is a decimal cell of 42 as
// its digits, never normalised.
constexpr decimal::ValueCell sentinel_cell = decimal::decimal_cell_of_groups(42, 2, false);

class RowMaker {
 public:
  explicit RowMaker(std::uint64_t seed) : random_(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // Mostly Hessian-like magnitudes, now and then any finite binary64 below
  // 1e100 (so the exponent keeps two digits), zeros too.
  double value() {
    if (chance(0.05)) return chance(0.5) ? 0.0 : -0.0;
    if (chance(0.2)) {
      double v;
      do {
        v = std::bit_cast<double>(random_());
      } while (!(std::fabs(v) < 1e99 && std::fabs(v) > 1e-99));
      return v;
    }
    return std::uniform_real_distribution<double>(-1.0, 1.0)(random_) *
           std::pow(10.0, pick(-12, 3));
  }

  // A row line's text from its first value on: `count` values printed
  // "%*.*E" in fields of `width`, cut at `offset`.
  std::string row(int count, int precision, int width, int offset) {
    std::string line;
    for (int i = 0; i < count; ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "%*.*E", width, precision, value());
      line += text;
    }
    return line.substr(static_cast<std::size_t>(offset));
  }

 private:
  std::mt19937_64 random_;
};

using Cells = std::vector<decimal::ValueCell>;

Cells sentinel_cells(int count) { return Cells(static_cast<std::size_t>(count), sentinel_cell); }

Cells general_cells(const std::string& field, int count) {
  Cells cells = sentinel_cells(count);
  scan::scan_field(field, count, cells.data());
  return cells;
}

// Whether the layout takes `field`; when it does, its cells must be the
// general scanner's, bit for bit.
bool taken_and_same(const scan::RowLayout& layout, const std::string& field, int count) {
  Cells cells = sentinel_cells(count);
  if (!layout.scan(field, count, cells.data(), count)) return false;
  EXPECT_EQ(general_cells(field, count), cells);
  return true;
}

// Every test runs on each set of lane steps the build has; a set this
// processor lacks is skipped.
class RowLayoutOnEachSet : public LanesTest {};
INSTANTIATE_LANE_SETS(RowLayoutOnEachSet);

TEST_P(RowLayoutOnEachSet, RowsOfOneLayoutAreTakenAndAgreeBitForBit) {
  RowMaker maker(424242);
  int rows = 0;
  int taken = 0;
  for (int layout_case = 0; layout_case < 300; ++layout_case) {
    const int count = maker.pick(1, lanes::LearnedRow::most_values);
    const int precision = maker.pick(1, 18);
    // "-d." and the digits and "E-dd" take precision + 7: at least one blank.
    const int width = precision + 8 + maker.pick(0, 3);
    const int offset = maker.pick(0, width - precision - 7);  // cut before the first digit
    if (width - offset < 16) continue;  // a first value ending early is not learned
    scan::RowLayout layout;
    const std::string first = maker.row(count, precision, width, offset);
    layout.learn(first, count);
    ASSERT_TRUE(taken_and_same(layout, first, count)) << first;
    for (int n = 0; n < 200; ++n) {
      const std::string field = maker.row(count, precision, width, offset);
      SCOPED_TRACE("field \"" + field + "\", learned from \"" + first + "\"");
      ++rows;
      taken += taken_and_same(layout, field, count) ? 1 : 0;
      // parse() takes the reader's two steps (scan, then parse_declined where
      // scan declines): the same cells whichever way.
      Cells parsed = sentinel_cells(count);
      layout.parse(field, count, parsed.data(), count);
      EXPECT_EQ(general_cells(field, count), parsed);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Signs of values and exponents vary; the layout still holds almost always.
  EXPECT_GT(taken, rows * 9 / 10);
}

TEST_P(RowLayoutOnEachSet, OneChangedByteIsDeclinedOrReadAsTheGeneralScannerReadsIt) {
  RowMaker maker(777);
  const char replacements[] = {' ', '-', '+', '.', 'E', 'e',  'D',  'd',  '0',    '5',   '9',
                               ',', '/', '*', '(', 'x', '\t', '\r', '\0', '\x1A', '\xFF'};
  int changed = 0;
  int taken = 0;
  for (int n = 0; n < 20000; ++n) {
    const int count = maker.pick(1, 5);
    const int precision = maker.pick(1, 18);
    const int width = precision + 8 + maker.pick(0, 2);
    if (width < 16) continue;
    const std::string first = maker.row(count, precision, width, 0);
    scan::RowLayout layout;
    layout.learn(first, count);
    std::string field = maker.row(count, precision, width, 0);
    field[static_cast<std::size_t>(maker.pick(0, static_cast<int>(field.size()) - 1))] =
        replacements[maker.pick(0, static_cast<int>(sizeof replacements) - 1)];
    SCOPED_TRACE("field \"" + field + "\", learned from \"" + first + "\"");
    ++changed;
    // A field the layout wrongly took that the general scanner refuses ends
    // this test with that refusal.
    taken += taken_and_same(layout, field, count) ? 1 : 0;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, changed);
}

// The reader's form, each value as its cell, renders every value it keeps
// as the binary64 values of the same field render: decimal cells where the
// text has at most 12 digits, binary ones beyond.
TEST_P(RowLayoutOnEachSet, CellsRenderAsTheValuesOfTheSameField) {
  RowMaker maker(9090);
  int taken = 0;
  for (int layout_case = 0; layout_case < 200; ++layout_case) {
    const int count = maker.pick(1, 5);
    const int precision = maker.pick(1, 18);
    const int width = precision + 8 + maker.pick(0, 3);
    if (width < 16) continue;
    scan::RowLayout by_cells;
    for (int n = 0; n < 50; ++n) {
      const std::string field = maker.row(count, precision, width, 0);
      SCOPED_TRACE("field \"" + field + "\"");
      double values[5] = {};
      decimal::ValueCell cells[5] = {};
      decimal::ValueCell probe[5] = {};
      const bool by_layout = by_cells.scan(field, count, probe, count);
      taken += by_layout ? 1 : 0;
      parse_values(field, count, values);
      // The values past those kept are checked, never assigned.
      const int kept = maker.pick(0, count);
      by_cells.parse(field, count, cells, kept);
      for (int j = kept; j < count; ++j) EXPECT_EQ(cells[j], decimal::ValueCell{}) << "value " << j;
      for (int j = 0; j < kept; ++j) {
        char from_value[field_width];
        char from_cell[field_width];
        render_real_exact(values[j], from_value);
        put_cell_field(cells[j], from_cell);
        ASSERT_EQ(std::string(from_cell, field_width), std::string(from_value, field_width));
        if (by_layout && precision + 1 <= 12 && values[j] != 0.0) {
          EXPECT_TRUE(decimal::is_decimal_cell(cells[j])) << "value " << j;
        }
      }
    }
  }
  EXPECT_GT(taken, 5000);
}

// One token, one cell: the layout and the general scanner make the same
// cell bit for bit, on the 12-digit rule, both sides of the 17-digit rule's
// band, twelve 9s rounding up, leading zeros and zeros of either sign.
TEST_P(RowLayoutOnEachSet, CellsAreTheGeneralScannersBitForBit) {
  const char* const tokens[] = {
      "1.5E+00",
      "-9.99999999999E-99",
      "1.23456789012E+99",
      "0.123456789012E+00",
      "-0.000000000000E+00",
      "0.0E+00",
      "1.234567890123E+00",
      "1.2000000000000E-05",
      "1.234567890124998399E+10",
      "1.234567890124998400E+10",
      "1.234567890125001600E+10",
      "1.234567890125001601E+10",
      "-9.99999999999600000E+42",
      "9.999999999994999999E-42",
      "0.1234567890123456E+00",
      "0.000000000000000012E+00",
      "1.00000000000000000E+00",
  };
  RowMaker maker(5150);
  std::vector<std::pair<std::string, int>> fields;
  for (const char* token : tokens) fields.emplace_back(std::string(24, ' ') + token, 1);
  for (int n = 0; n < 2000; ++n) {
    const int count = maker.pick(1, 5);
    const int precision = maker.pick(1, 18);
    const int width = precision + 8 + maker.pick(0, 3);
    if (width < 16) continue;  // not learned
    fields.emplace_back(maker.row(count, precision, width, 0), count);
  }
  for (const auto& [field, count] : fields) {
    SCOPED_TRACE("field \"" + field + "\"");
    scan::RowLayout layout;
    layout.learn(field, count);
    decimal::ValueCell by_layout[5] = {decimal::ValueCell{1}, decimal::ValueCell{1},
                                       decimal::ValueCell{1}, decimal::ValueCell{1},
                                       decimal::ValueCell{1}};
    decimal::ValueCell by_general[5] = {decimal::ValueCell{2}, decimal::ValueCell{2},
                                        decimal::ValueCell{2}, decimal::ValueCell{2},
                                        decimal::ValueCell{2}};
    ASSERT_TRUE(layout.scan(field, count, by_layout, count));
    scan::scan_field(field, count, by_general);
    for (int j = 0; j < count; ++j) EXPECT_EQ(by_layout[j], by_general[j]) << "value " << j;
  }
}

// Each of the 200 written exponents, in a value of twelve digits and of
// seventeen, is taken as the general scanner reads it; and an exponent byte
// that is neither a digit nor a sign, of the same low bits as one (a set's
// exponent may be looked up from those alone), is declined.
TEST_P(RowLayoutOnEachSet, TakesEveryWrittenExponentAndNoByteLikeOne) {
  for (const std::string mantissa : {"-1.23456789012", "9.8765432109876543"}) {
    const std::string second = mantissa[0] == '-' ? " " + mantissa.substr(1) : mantissa;
    const auto field_with = [&](const std::string& exponent) {
      return "  " + mantissa + "E" + exponent + "   " + second + "E+07";
    };
    scan::RowLayout layout;
    layout.learn(field_with("-05"), 2);
    for (const char sign : {'+', '-'}) {
      for (int magnitude = 0; magnitude < 100; ++magnitude) {
        const std::string exponent =
            sign + std::to_string(magnitude / 10) + std::to_string(magnitude % 10);
        const std::string field = field_with(exponent);
        ASSERT_TRUE(taken_and_same(layout, field, 2)) << "\"" << field << "\"";
      }
    }
    struct Lookalike {
      int from_end;  // 1: the last exponent digit, 3: the exponent's sign
      const char* bytes;
    };
    const Lookalike lookalikes[] = {
        {1, " @P`p:?/\x80\xB5\xF9"}, {2, "@P`p:/\xC3"}, {3, "%)=;kmo\xAB\xAD"}};
    const std::string learned = field_with("-05");
    const std::size_t first_exponent_end = learned.find("E-05") + 4;
    for (const Lookalike& l : lookalikes) {
      for (const char* byte = l.bytes; *byte != '\0'; ++byte) {
        std::string field = learned;
        field[first_exponent_end - static_cast<std::size_t>(l.from_end)] = *byte;
        Cells cells = sentinel_cells(2);
        EXPECT_FALSE(layout.scan(field, 2, cells.data(), 2)) << "\"" << field << "\"";
      }
    }
  }
}

// Fields next to a learned layout that must not be taken by it.
TEST_P(RowLayoutOnEachSet, DeclinesFieldsThatDifferFromTheLayout) {
  const std::string learned = "  -1.2345678901E-01   2.3456789012E+00 1.0000000000E+00";
  scan::RowLayout layout;
  layout.learn(learned, 3);
  ASSERT_TRUE(taken_and_same(layout, learned, 3));
  ASSERT_TRUE(taken_and_same(layout, "   1.2345678901E+01  -2.3456789012E-00 1.0000000000e-00", 3));
  ASSERT_TRUE(taken_and_same(layout, "  +1.2345678901E-01  +2.3456789012E+00 1.0000000000E+00", 3));

  struct Case {
    const char* why;
    std::string field;
    int count;
  };
  const Case cases[] = {
      {"a sign glued to the value before",
       "  -1.2345678901E-01   2.3456789012E+00-1.0000000000E+00", 3},
      {"a longer field", learned + " ", 3},
      {"a shorter field", learned.substr(0, learned.size() - 1), 3},
      {"another count", learned, 2},
      {"a D exponent", "  -1.2345678901D-01   2.3456789012E+00 1.0000000000E+00", 3},
      {"a tab for a blank", "\t -1.2345678901E-01   2.3456789012E+00 1.0000000000E+00", 3},
      {"a comma for a blank", "  -1.2345678901E-01 , 2.3456789012E+00 1.0000000000E+00", 3},
      {"a digit for the period", "  -1.2345678901E-01   2.3456789012E+00 1000000000000E+00", 3},
      {"a sign for a digit", "  -1.2345678901E-01   2.34-6789012E+00 1.0000000000E+00", 3},
      {"a blank in a value", "  -1.2345678901E-01   2.3456 89012E+00 1.0000000000E+00", 3},
      {"no exponent sign", "  -1.2345678901E-01   2.3456789012E100 1.0000000000E+00", 3},
  };
  for (const Case& c : cases) {
    Cells cells = sentinel_cells(c.count);
    EXPECT_FALSE(layout.scan(c.field, c.count, cells.data(), c.count))
        << c.why << ": \"" << c.field << "\"";
  }
}

// Tokens the general scanner refuses, in the place of a learned value and of
// its width: the layout declines them, and parse() ends with the general
// scanner's refusal.
TEST_P(RowLayoutOnEachSet, DeclinesTokensTheGeneralScannerRefuses) {
  const std::string learned = "  -1.2345678901E-01   2.3456789012E+00 1.0000000000E+00";
  scan::RowLayout layout;
  layout.learn(learned, 3);
  ASSERT_TRUE(taken_and_same(layout, learned, 3));
  struct Refused {
    std::string token;  // in place of the second value, 16 bytes
    int failure;
  };
  const Refused refused[] = {
      {"2.3456789012E+0.", 59}, {"2.3456789012E.00", 59}, {"2345678901E+3.50", 64},
      {"23456789012E+00.", 64}, {"2*(1.0,2.0)E+00 ", 59}, {"2*(1.0,2.0)     ", 59},
      {"2*.T.           ", 59}, {"3*.false.       ", 59},
  };
  for (const Refused& r : refused) {
    ASSERT_EQ(r.token.size(), 16u) << r.token;
    const std::string field = learned.substr(0, 22) + r.token + learned.substr(38);
    ASSERT_EQ(field.size(), learned.size());
    SCOPED_TRACE("field \"" + field + "\"");
    Cells cells = sentinel_cells(3);
    EXPECT_FALSE(layout.scan(field, 3, cells.data(), 3));
    EXPECT_EXIT(
        {
          scan::RowLayout copy = layout;
          Cells targets = sentinel_cells(3);
          copy.parse(field, 3, targets.data(), 3);
        },
        ::testing::ExitedWithCode(r.failure), field_diagnostic(r.failure));
  }
}

// Fields a layout is not learned from: the next field goes to the general
// scanner whatever it holds.
TEST_P(RowLayoutOnEachSet, LearnsNothingFromFieldsItCannotRead) {
  const std::string field = "  -1.2345678901E-01   2.3456789012E+00";
  const std::string not_learnable[] = {
      field + "   3.0",                            // more than the counted values
      "  -1.2345678901E-01   2.3456789012D+00",    // another exponent letter
      "  -1.2345678901E-01   2.3456789012E+003",   // a three-digit exponent
      "  -1.2345678901E-01   23.456789012E+00",    // two digits before the period
      "  -1.2345678901E-01   2.3456789012E+00\t",  // a tab after the values
      "  1.5E+00 2.0E+00",                         // a value ending in the first 16 bytes
  };
  for (const std::string& text : not_learnable) {
    scan::RowLayout layout;
    layout.learn(field, 2);
    ASSERT_TRUE(taken_and_same(layout, field, 2));
    layout.learn(text, 2);
    Cells cells = sentinel_cells(2);
    EXPECT_FALSE(layout.scan(text, 2, cells.data(), 2)) << "\"" << text << "\"";
    EXPECT_FALSE(layout.scan(field, 2, cells.data(), 2)) << "the layout before was not forgotten";
  }
}

}  // namespace
}  // namespace gradpack::testing
