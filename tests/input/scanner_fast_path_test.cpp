// The fast path for plain real fields against the general scanner, bit for
// bit, over generated row fields: plain numbers of 1 to 17 digits with many
// exponents, printed values like those of real row lines, and lines with the
// other forms of the value syntax mixed in.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "decimal/to_binary.h"
#include "input/value_scanner.h"
#include "input_test_helpers.h"
#include "value_scans.h"

namespace gradpack::testing {
namespace {

constexpr double sentinel = 42.25;

class LineMaker {
 public:
  explicit LineMaker(std::uint64_t seed) : random_(seed) {}

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // [sign]digits[.digits][E|e[sign]digits], magnitude kept below 1e300 so
  // the general scanner never fails on it.
  std::string plain_number() {
    std::string token;
    const int sign = pick(0, 3);
    if (sign == 1) token += '-';
    if (sign == 2) token += '+';
    const int digits = pick(1, 17);
    std::string mantissa;
    for (int i = 0; i < digits; ++i) mantissa += static_cast<char>('0' + pick(0, 9));
    if (chance(0.2)) {
      const int zeros = chance(0.9) ? pick(1, 6) : pick(7, 30);
      mantissa.insert(0, std::string(static_cast<std::size_t>(zeros), '0'));
    }
    int point = -1;  // digits before the period; -1: no period
    if (chance(0.8)) {
      point = pick(0, static_cast<int>(mantissa.size()));
      token += mantissa.substr(0, static_cast<std::size_t>(point)) + "." +
               mantissa.substr(static_cast<std::size_t>(point));
    } else {
      token += mantissa;
    }
    if (chance(0.75)) {
      const int whole = point < 0 ? static_cast<int>(mantissa.size()) : point;
      int exponent = chance(0.5) ? pick(-25, 25) : pick(-340, 300);
      if (exponent + whole > 300) exponent = 300 - whole;
      token += chance(0.5) ? 'E' : 'e';
      if (exponent < 0) {
        token += '-';
      } else if (chance(0.7)) {
        token += '+';
      }
      const int magnitude = exponent < 0 ? -exponent : exponent;
      std::string text = std::to_string(magnitude);
      if (chance(0.3) && text.size() < 3) text.insert(0, 3 - text.size(), '0');
      token += text;
    }
    return token;
  }

  // A value printed the way row lines hold them, any binary64 up to 1e300
  // in magnitude, subnormals included.
  std::string printed_number() {
    double value;
    do {
      value = std::bit_cast<double>(random_());
    } while (!(value > -1e300 && value < 1e300));
    if (chance(0.5))
      value = std::ldexp(static_cast<double>(pick(-1000000, 1000000)), pick(-40, 20));
    char text[64];
    const int precision = pick(0, 17);
    std::snprintf(text, sizeof text, chance(0.7) ? "%.*E" : "%.*g", precision, value);
    return text;
  }

  // Forms the fast path leaves to the general scanner; none of them fails.
  std::string odd_form() {
    static const char* const forms[] = {
        "1.5D+03",   "2Q-1",   "1.0-3", "1e",   "-Inf",  "nan(x)", ",",   "/",   "3*2.5",  "2*",
        "(1.0,2.0)", ".true.", "\t1.5", "1.5,", "+.5d0", "7,",     "1E+", "0*1", "1.25\t",
    };
    std::string form = forms[pick(0, static_cast<int>(std::size(forms)) - 1)];
    if (form == "1E+") form = "1E+" + std::to_string(pick(0, 99));  // a plain form after all
    return form;
  }

  std::string blanks() {
    return std::string(static_cast<std::size_t>(chance(0.95) ? pick(1, 4) : pick(5, 70)), ' ');
  }

  std::string line(int count, bool with_odd_form) {
    std::string text = chance(0.5) ? blanks() : "";
    const int tokens = count + 2;
    const int odd_at = with_odd_form ? pick(0, tokens - 1) : -1;
    for (int i = 0; i < tokens; ++i) {
      if (i > 0) text += blanks();
      if (i == odd_at) {
        text += odd_form();
      } else {
        text += chance(0.5) ? plain_number() : printed_number();
      }
    }
    return text;
  }

 private:
  std::mt19937_64 random_;
};

// The tests of the fast path run on each set of lane steps the build has.
class ScannerFastPathOnEachSet : public LanesTest {};
INSTANTIATE_LANE_SETS(ScannerFastPathOnEachSet);

TEST_P(ScannerFastPathOnEachSet, AgreesWithTheGeneralScannerBitForBit) {
  LineMaker maker(20240611);
  int plain_lines = 0;
  int plain_lines_taken = 0;
  int odd_lines_taken = 0;
  for (int n = 0; n < 100000; ++n) {
    const int count = maker.pick(1, 5);
    const bool odd = maker.chance(0.3);
    const std::string line = maker.line(count, odd);
    SCOPED_TRACE("line \"" + line + "\", " + std::to_string(count) + " values");

    std::vector<double> general(static_cast<std::size_t>(count), sentinel);
    scan::scan_field(line, count, general.data());
    std::vector<double> fast(static_cast<std::size_t>(count), sentinel);
    const bool taken = scan::scan_plain_reals(line, count, fast.data());
    if (taken) expect_same(general, fast);
    (odd ? odd_lines_taken : plain_lines_taken) += taken ? 1 : 0;
    plain_lines += odd ? 0 : 1;

    // The whole call, and the same field padded to its fixed length.
    std::vector<double> whole(static_cast<std::size_t>(count), sentinel);
    parse_values(line, count, whole.data());
    expect_same(general, whole);
    std::vector<double> padded(static_cast<std::size_t>(count), sentinel);
    parse_values(line + std::string(line.size() < 191 ? 191 - line.size() : 0, ' '), count,
                 padded.data());
    expect_same(general, padded);
    if (::testing::Test::HasFailure()) break;
  }
  // The fast path must carry the plain lines, or the comparison says little.
  EXPECT_GT(plain_lines_taken, plain_lines * 9 / 10);
  EXPECT_GT(odd_lines_taken, 0);
}

// Lines of the kind the fast path exists for, at the edges of its exact
// conversion: 15 and 16 significant digits, powers of ten around 10^22.
TEST_P(ScannerFastPathOnEachSet, TakesTypicalRowsAndAgreesAtTheEdgesOfExactConversion) {
  const std::string rows[] = {
      "   -0.1234567890E-01   0.9876543210E+00   0.1000000000E+01  -0.5000000000E-10   "
      "0.0000000000E+00",
      "  123456789012345.0  1234567890123456.0  9007199254740993  0.1e23  1e22",
      "  1e-22  1.0e-23  999999999999999e22  999999999999999e-22  4.9e-324",
      "  1.7976931348623157e308  -2.2250738585072014e-308  0.30000000000000004  -0  +0.0",
  };
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    std::vector<double> general(5, sentinel);
    scan::scan_field(row, 5, general.data());
    std::vector<double> fast(5, sentinel);
    ASSERT_TRUE(scan::scan_plain_reals(row, 5, fast.data()));
    expect_same(general, fast);
  }
}

// Tokens the general scanner refuses, among plain numbers the fast path
// takes: the fast path declines the field, and the whole call ends with the
// general scanner's refusal.
TEST_P(ScannerFastPathOnEachSet, DeclinesFieldsTheGeneralScannerRefuses) {
  struct Refused {
    std::string token;
    int failure;
  };
  const Refused refused[] = {
      {"2*(1.0,2.0)", 59}, {"2*.T.", 59}, {"3*.false.", 59}, {"1.0e5.0", 59},
      {"-2.e+1.", 59},     {".5d1.", 59}, {"1.5E-3.5", 59},  {"1e3.5", 64},
      {"1e.5", 64},        {"1E3.", 64},  {"1-3.5", 64},     {"-7e+3.0", 64},
  };
  for (const Refused& r : refused) {
    for (const std::string& line :
         {r.token, "  1.5 " + r.token + " 2.5E+00", "  -0.1234567890E-01  " + r.token + "  0.5"}) {
      SCOPED_TRACE("line \"" + line + "\"");
      std::vector<double> fast(3, sentinel);
      EXPECT_FALSE(scan::scan_plain_reals(line, 3, fast.data()));
      EXPECT_EXIT(
          {
            std::vector<double> targets(3, sentinel);
            parse_values(line, 3, targets.data());
          },
          ::testing::ExitedWithCode(r.failure), field_diagnostic(r.failure));
    }
  }
}

}  // namespace
}  // namespace gradpack::testing

namespace gradpack::testing {
namespace {

double from_standard_conversion(std::uint64_t mantissa, int exponent) {
  const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The product conversion either declines or gives the correctly rounded
// value: random mantissas of every length over the whole table, and values
// exactly on or next to a midpoint between two binary64 neighbours.
TEST(ScannerFastPath, ProductConversionIsCorrectlyRoundedOrDeclines) {
  std::mt19937_64 random(77);
  int taken = 0;
  int cases = 0;
  const auto check = [&](std::uint64_t mantissa, int exponent) {
    if (mantissa == 0) return;
    ++cases;
    double value = sentinel;
    if (!decimal::to_binary_nearest_even_by_product(mantissa, exponent, false, value)) return;
    ++taken;
    const double expected = from_standard_conversion(mantissa, exponent);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(value))
        << mantissa << "e" << exponent;
    double negative = sentinel;
    ASSERT_TRUE(decimal::to_binary_nearest_even_by_product(mantissa, exponent, true, negative));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(-expected), std::bit_cast<std::uint64_t>(negative));
  };
  for (int n = 0; n < 400000; ++n) {
    const int bits = static_cast<int>(random() % 64) + 1;
    const std::uint64_t mantissa = random() >> (64 - bits);
    const int exponent = decimal::product_smallest_exponent +
                         static_cast<int>(random() % (decimal::product_largest_exponent -
                                                      decimal::product_smallest_exponent + 1));
    check(mantissa, exponent);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Exactly halfway (54 significant bits, the last one set), and one unit
  // either side; with powers of five folded into the mantissa, halfway for
  // a positive exponent too.
  for (int n = 0; n < 200000; ++n) {
    const std::uint64_t odd = (random() >> 10) | (std::uint64_t{1} << 53) | 1;
    const int q = static_cast<int>(random() % 8);
    std::uint64_t five = 1;
    for (int i = 0; i < q; ++i) five *= 5;
    const std::uint64_t base = (odd / five) | 1;
    const int shift = static_cast<int>(random() % 8);
    for (std::uint64_t m : {base, base - 1, base + 1}) {
      if (m == 0 || std::countl_zero(m) < shift) continue;
      check(m << shift, q);
      check(m, -q);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  EXPECT_GT(taken, cases * 9 / 10);
}

// Printed values with every count of digits after the period, either sign
// and exponent sign, at the very start and the very end of fields of many
// lengths (short ones included).
TEST_P(ScannerFastPathOnEachSet, PrintedValuesAtTheEdgesOfTheField) {
  LineMaker maker(5150);
  for (int n = 0; n < 50000; ++n) {
    const int count = maker.pick(1, 5);
    std::string line =
        maker.chance(0.5) ? "" : std::string(static_cast<std::size_t>(maker.pick(1, 3)), ' ');
    for (int i = 0; i < count; ++i) {
      if (i > 0) line += std::string(static_cast<std::size_t>(maker.pick(1, 3)), ' ');
      char text[64];
      double value =
          std::ldexp(static_cast<double>(maker.pick(-1000000, 1000000)), maker.pick(-60, 60));
      if (maker.chance(0.5))
        value = std::bit_cast<double>((std::uint64_t{maker.chance(0.5)} << 63) |
                                      (std::uint64_t(maker.pick(0, 2046)) << 52) |
                                      std::uint64_t(maker.pick(0, 1 << 30)));
      std::snprintf(text, sizeof text, maker.chance(0.8) ? "%.*E" : "%.*e", maker.pick(0, 16),
                    value);
      line += text;
    }
    SCOPED_TRACE("line \"" + line + "\", " + std::to_string(count) + " values");
    std::vector<double> general(static_cast<std::size_t>(count), sentinel);
    scan::scan_field(line, count, general.data());
    std::vector<double> fast(static_cast<std::size_t>(count), sentinel);
    if (scan::scan_plain_reals(line, count, fast.data())) expect_same(general, fast);
    std::vector<double> whole(static_cast<std::size_t>(count), sentinel);
    parse_values(line, count, whole.data());
    expect_same(general, whole);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace gradpack::testing

namespace gradpack::testing {
namespace {

// A decimal number as written, [-]whole.fraction e exponent, split into the
// parts the conversion takes.
struct WrittenNumber {
  std::string whole;
  std::string fraction;
  std::int64_t exponent;
  bool negative;
};

double standard_value(const WrittenNumber& number) {
  const std::string text = (number.negative ? "-" : "") + number.whole + "." + number.fraction +
                           "e" + std::to_string(number.exponent);
  double value = 0.0;
  // Out of range here means rounded to zero: the cases that overflow are apart.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{}) {
    return number.negative ? -0.0 : 0.0;
  }
  return value;
}

// The one conversion of written digits: numbers longer than 19 digits and
// longer than the digits it writes out for its last resort, midpoints with
// and without a nonzero digit far behind them, subnormals and the range ends.
TEST(DecimalConversion, WrittenDigitsOfAnyLengthRoundAsTheStandardConversion) {
  // 1 + 2^-53: exactly halfway between 1 and the next binary64 value.
  const std::string halfway = "00011102230246251565404236316680908203125";
  const std::string far_zeros(900, '0');
  const WrittenNumber finite[] = {
      {"1", halfway, 0, false},                    // a tie: to even, 1
      {"1", halfway + far_zeros + "1", 0, false},  // just above: up
      {"1", halfway.substr(0, halfway.size() - 1) + "4" + far_zeros + "9", 0, true},  // below
      {"000000", "0000" + std::string(850, '7'), -300, false},  // leading zeros, many digits
      {"123456789012345678901234567890", "", 5, false},         // 30 digits, no fraction
      {"2",
       "4703282292062327208828439643411068618252990130716238221279284125033775364" +
           std::string(700, '0') + "1",
       -324, false},  // just above half the smallest subnormal: the smallest subnormal
      {"2", "4703282292062327208828439643411068618252990130716238221279284125033775363", -324,
       true},                                 // just below it: zero with the sign
      {"17976931348623157", "", 292, false},  // the largest finite value
      {"0", "00000000000000000000000000000000000000000000000000001", -280, false},
      {"", "5", -400, true},  // far below the range
  };
  for (const WrittenNumber& number : finite) {
    const decimal::DecimalDigits digits{number.whole, number.fraction, number.exponent,
                                        number.negative};
    double value = sentinel;
    ASSERT_TRUE(decimal::to_binary(digits, value)) << number.whole << "." << number.fraction;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(standard_value(number)),
              std::bit_cast<std::uint64_t>(value))
        << number.whole << "." << number.fraction.substr(0, 60) << "e" << number.exponent;
  }
  const WrittenNumber beyond[] = {
      {"17976931348623159", "", 292, false},  // rounds past the largest finite value
      {"1", std::string(900, '9'), 308, true},
      {"0", "001", decimal::far_exponent, false},
  };
  for (const WrittenNumber& number : beyond) {
    const decimal::DecimalDigits digits{number.whole, number.fraction, number.exponent,
                                        number.negative};
    double value = sentinel;
    EXPECT_FALSE(decimal::to_binary(digits, value)) << number.whole << "e" << number.exponent;
    EXPECT_EQ(value, sentinel);
  }
}

// The last resort of the mantissa form, where no exact step settles the
// rounding: exact midpoints and values beside them, and the range ends.
TEST(DecimalConversion, MantissaFormRoundsAsTheStandardConversion) {
  const std::pair<std::uint64_t, int> numbers[] = {
      {9007199254740993ULL, 0},        // 2^53 + 1: a tie, down to even
      {9007199254740995ULL, 0},        // a tie, up to even
      {4503599627370497ULL, -300},     // outside the exact steps
      {2470328229206232721ULL, -342},  // about half the smallest subnormal
      {17976931348623157ULL, 292},    {1, -400},
  };
  for (const auto& [mantissa, scale] : numbers) {
    double value = sentinel;
    ASSERT_TRUE(decimal::to_binary(mantissa, scale, true, value)) << mantissa << "e" << scale;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(-from_standard_conversion(mantissa, scale)),
              std::bit_cast<std::uint64_t>(value))
        << mantissa << "e" << scale;
  }
  double value = sentinel;
  EXPECT_FALSE(decimal::to_binary(17976931348623159ULL, 292, false, value));
  EXPECT_FALSE(decimal::to_binary(1, 309, false, value));
  EXPECT_EQ(value, sentinel);
}

}  // namespace
}  // namespace gradpack::testing

namespace gradpack::testing {
namespace {

// A token of another form that is a number token alone is read in its place
// and the fast path goes on; at any other item the general scanner takes
// over from that item, the values before it kept, and the whole call gives
// what the general scanner alone gives.
TEST_P(ScannerFastPathOnEachSet, FallsBackOneTokenAtATime) {
  struct Line {
    std::string text;
    int count;
    int taken_ahead;  // values the fast path assigns itself
  };
  const Line lines[] = {
      {"  1.5D+03  -0.1234567890E-01  2Q-1", 3, 3},
      {"  -Inf  1.0-3  +.5d0  0.5000000000E+00", 4, 4},
      {"nan 1e 0. 1234567890123456789012345.5e-3 -0", 5, 5},
      {"  1.5  2.5  ,3.5  4.5", 3, 2},
      {"  1.5  2*3.0", 3, 1},
      {"  1.5  2.5 /", 4, 2},
      {"  1.5  .true.  2.5", 3, 1},
      {"  1.5  (1.0,2.0)  2.5", 3, 1},
      {"  1.5 ,, 2.5", 3, 1},
      {"  1.5  2.5,3.5", 3, 1},
      {"  1.5  2.5  nan(x) 1", 4, 2},
      {"  -0.1234567890E-01\t0.5  1.5", 3, 0},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE("line \"" + line.text + "\"");
    const auto count = static_cast<std::size_t>(line.count);
    std::vector<double> general(count, sentinel);
    scan::scan_field(line.text, line.count, general.data());
    std::vector<double> ahead(count, sentinel);
    std::size_t stopped_at = 0;
    const int taken = scan::scan_reals_ahead(line.text, line.count, ahead.data(), stopped_at);
    EXPECT_EQ(taken, line.taken_ahead);
    std::vector<double> whole(count, sentinel);
    parse_values(line.text, line.count, whole.data());
    expect_same(general, whole);
    general.resize(static_cast<std::size_t>(taken));
    ahead.resize(static_cast<std::size_t>(taken));
    expect_same(general, ahead);
  }
}

}  // namespace
}  // namespace gradpack::testing

namespace gradpack::testing {
namespace {

// The fast path and the general scanner now share one conversion, so each
// is also held to the standard conversion itself: plain numbers of 1 to 17
// digits, leading zeros, exponents across the range.
TEST(ScannerFastPath, BothPathsGiveTheStandardConversionOfPlainNumbers) {
  LineMaker maker(4242);
  for (int n = 0; n < 50000; ++n) {
    const std::string token = maker.plain_number();
    SCOPED_TRACE("token \"" + token + "\"");
    const std::size_t from = token.front() == '+' ? 1 : 0;
    double expected = 0.0;
    const std::from_chars_result result =
        std::from_chars(token.data() + from, token.data() + token.size(), expected);
    ASSERT_EQ(result.ptr, token.data() + token.size());
    if (result.ec == std::errc::result_out_of_range) expected = token.front() == '-' ? -0.0 : 0.0;
    const std::string line = "  " + token + "  " + maker.printed_number();
    std::vector<double> general(2, sentinel);
    scan::scan_field(line, 2, general.data());
    std::vector<double> whole(2, sentinel);
    parse_values(line, 2, whole.data());
    ASSERT_TRUE(same(expected, general[0])) << show(expected) << " " << show(general[0]);
    ASSERT_TRUE(same(expected, whole[0])) << show(expected) << " " << show(whole[0]);
  }
}

}  // namespace
}  // namespace gradpack::testing
