// The value scanner's rules, each checked on both sources: a text field read
// by parse_values, and a real file read on the input channel by read_values.

#include "input/value_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "input_test_helpers.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

// What every target holds before a call; a target that still holds it was
// left unchanged.
constexpr double K = 42.25;
constexpr std::int32_t KI = 4242;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest_subnormal = 0x1p-1074;
const double not_a_number = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});

using namespace std::string_literals;

template <typename T>
struct Case {
  std::string text;
  int count;
  std::vector<T> want;  // ignored when the call fails
  int failure;          // 0: the call returns
};
using RealCase = Case<double>;
using IntegerCase = Case<std::int32_t>;

// ---- running a case on each source ---------------------------------------

template <typename T>
void check_field(const Case<T>& c, const std::string& field, T initial) {
  const std::size_t text_end = field.find_last_not_of(' ') + 1;
  SCOPED_TRACE("text field \"" + field.substr(0, text_end) + "\" and " +
               std::to_string(field.size() - text_end) + " blanks");
  if (c.failure != 0) {
    EXPECT_EXIT(
        {
          std::vector<T> targets(c.count, initial);
          parse_values(field, c.count, targets.data());
        },
        ::testing::ExitedWithCode(c.failure), field_diagnostic(c.failure));
    return;
  }
  std::vector<T> targets(c.count, initial);
  parse_values(field, c.count, targets.data());
  expect_same(c.want, targets);
}

// The field as given, and padded with blanks as a fixed-length field is:
// the end of a field reads like blanks.
template <typename T>
void check_field_padded_or_not(const Case<T>& c, T initial, std::size_t width) {
  check_field(c, c.text, initial);
  if (c.text.size() < width)
    check_field(c, c.text + std::string(width - c.text.size(), ' '), initial);
}

// `content` is the whole file; each call reads `count` values.
template <typename T>
void check_channel(const Case<T>& c, const std::string& content, T initial, int calls = 1) {
  SCOPED_TRACE("file holding \"" + content + "\"");
  TempDir dir;
  const std::string path = dir.file("values.txt");
  write_file(path, content);
  auto read_all = [&](std::vector<T>& targets) {
    with_input_file(path, [&](RecordReader& input) {
      for (int call = 0; call < calls; ++call)
        read_values(input, c.count, targets.data() + call * c.count);
    });
  };
  if (c.failure != 0) {
    EXPECT_EXIT(
        {
          std::vector<T> targets(static_cast<std::size_t>(c.count * calls), initial);
          read_all(targets);
        },
        ::testing::ExitedWithCode(c.failure), channel_diagnostic(c.failure, path));
    return;
  }
  std::vector<T> targets(static_cast<std::size_t>(c.count * calls), initial);
  read_all(targets);
  expect_same(c.want, targets);
}

// ---- one real target, the same on both sources ----------------------------

const RealCase one_real[] = {
    // numbers and the exponent forms
    {"-76.326567889123", 1, {-76.326567889123}, 0},
    {"  +.5D+1  garbage", 1, {5.0}, 0},
    {"1.0-3", 1, {0.001}, 0},
    {"1.0+3", 1, {1000.0}, 0},
    {"1Q-3", 1, {0.001}, 0},
    {"1q-3", 1, {0.001}, 0},
    {"1d-3", 1, {0.001}, 0},
    {"2.5E2", 1, {250.0}, 0},
    {"1e", 1, {1.0}, 0},
    {"1D", 1, {1.0}, 0},
    {"5.", 1, {5.0}, 0},
    {"-.25", 1, {-0.25}, 0},
    {"\t7", 1, {7.0}, 0},
    {"0", 1, {0.0}, 0},
    {"-0", 1, {-0.0}, 0},
    {"-0.0e5", 1, {-0.0}, 0},
    {"000000000000000000000000012.5000000000000000000000000", 1, {12.5}, 0},
    // rounding and the limits of binary64
    {"9007199254740993", 1, {9007199254740992.0}, 0},
    {"9007199254740995", 1, {9007199254740996.0}, 0},
    {"0.1", 1, {0.1}, 0},
    {"123456789012345678901234567890", 1, {123456789012345678901234567890.0}, 0},
    {"1.7976931348623158e308", 1, {largest}, 0},
    {"-1.7976931348623158e308", 1, {-largest}, 0},
    {"1.7976931348623159e308", 1, {}, 64},
    {"-1.7976931348623159e308", 1, {}, 64},
    {"1e309", 1, {}, 64},
    {"1.5e99999999999999999999", 1, {}, 64},
    {"1e-400", 1, {0.0}, 0},
    {"-1e-400", 1, {-0.0}, 0},
    {"1e-99999999999999999999", 1, {0.0}, 0},
    {"4.9e-324", 1, {smallest_subnormal}, 0},
    {"2.4703282292062328e-324", 1, {smallest_subnormal}, 0},
    {"2.4703282292062327e-324", 1, {0.0}, 0},
    {"-2.4703282292062327e-324", 1, {-0.0}, 0},
    {"1e-320", 1, {1e-320}, 0},
    {"2.2250738585072011e-308", 1, {2.2250738585072011e-308}, 0},
    {"2.2250738585072012e-308", 1, {2.2250738585072012e-308}, 0},
    {"3.4567e-315", 1, {3.4567e-315}, 0},
    // infinity and not-a-number
    {"-Infinity", 1, {-inf}, 0},
    {"inf", 1, {inf}, 0},
    {"+INF", 1, {inf}, 0},
    {"InFiNiTy", 1, {inf}, 0},
    {"nan", 1, {not_a_number}, 0},
    {"-NaN", 1, {not_a_number}, 0},
    {"nan(abc)", 1, {not_a_number}, 0},
    {"NAN()", 1, {not_a_number}, 0},
    {"Infin", 1, {}, 64},
    {"infinit", 1, {}, 64},
    {"infinityx", 1, {}, 64},
    {"nanx", 1, {}, 64},
    {"nan(abc", 1, {}, 64},
    {"nan(a)b", 1, {}, 64},
    {"n", 1, {}, 64},
    // syntax
    {"1e+", 1, {}, 59},
    {"1e-", 1, {}, 59},
    {"1-", 1, {}, 59},
    {".", 1, {}, 59},
    {"-", 1, {}, 59},
    {"+", 1, {}, 59},
    {"-.e5", 1, {}, 59},
    {"E5", 1, {}, 59},
    {"1.5.5", 1, {}, 59},
    {"1.0abc", 1, {}, 59},
    {"1e3e4", 1, {}, 59},
    {"1e3+4", 1, {}, 59},
    {"1+3+4", 1, {}, 59},
    {"--1", 1, {}, 59},
    {"1ex", 1, {}, 59},
    {"T", 1, {}, 59},
    {"F", 1, {}, 59},
    {"abc", 1, {}, 59},
    {")", 1, {}, 59},
    {";", 1, {}, 59},
    {"# comment", 1, {}, 59},
    {"1\0"s, 1, {}, 59},
    // a period in the exponent: the token's only one cannot be converted, a
    // second one breaks the syntax
    {"1e3.5", 1, {}, 64},
    {"1+3.5", 1, {}, 64},
    {"1-3.5", 1, {}, 64},
    {"1e.5", 1, {}, 64},
    {"1e3.", 1, {}, 64},
    {"-1d-2.0", 1, {}, 64},
    {"1.0e5.0", 1, {}, 59},
    {"-2.e+1.", 1, {}, 59},
    {".5d1.", 1, {}, 59},
    {"1.5-3.5", 1, {}, 59},
    {"1.e.5", 1, {}, 59},
    // quoted tokens
    {"\"1.5\"", 1, {}, 64},
    {"'1.5'", 1, {}, 64},
    // parenthesised pairs
    {"(1.0,2.0)", 1, {1.0}, 0},
    {"( 1.5 , 2.5 )", 1, {1.5}, 0},
    {"(1.0)", 1, {}, 59},
    {"(1.0 2.0)", 1, {}, 59},
    {"(1.0,2.0,3.0)", 1, {}, 59},
    {"(,2.0)", 1, {}, 59},
    {"(1.0,)", 1, {}, 59},
    {"((1.0,2.0),3.0)", 1, {}, 59},
    {"(1.0,2.0x)", 1, {}, 59},
    {"(1.0,1e999)", 1, {}, 64},
    {"(1.0,2.0", 1, {}, 24},
    // empty values, slash, repeat forms
    {",", 1, {K}, 0},
    {"  ,  7.0", 1, {K}, 0},
    {"/", 1, {K}, 0},
    {"/ 5.0", 1, {K}, 0},
    {"3*", 1, {K}, 0},
    {"2*7.5", 1, {7.5}, 0},
    {"0*5", 1, {5.0}, 0},
    {"-1*5", 1, {5.0}, 0},
    {"+2*5", 1, {5.0}, 0},
    {"2*-.5", 1, {-0.5}, 0},
    {"2*Inf", 1, {inf}, 0},
    {"2*NaN(x)", 1, {not_a_number}, 0},
    {"2* 5", 1, {K}, 0},
    // the value of a repeat is a number token: neither a pair nor a truth token
    {"2*(1.0,2.0)", 1, {}, 59},
    {"2*(1.0)", 1, {}, 59},
    {"2*.T.", 1, {}, 59},
    {"3*.false.", 1, {}, 59},
    {"2*1.0e5.0", 1, {}, 59},
    {"2*1e3.5", 1, {}, 64},
    {"*5", 1, {}, 59},
    {"2*3*4", 1, {}, 59},
    {"1.5*2", 1, {}, 64},
    {"a*2", 1, {}, 64},
    {"2147483648*2", 1, {}, 64},
    {"2*abc", 1, {}, 59},
    {"2*'x'", 1, {}, 64},
    // the source runs out
    {"", 1, {}, 24},
    {"   \t  ", 1, {}, 24},
};

TEST(ValueScannerOneReal, TextField) {
  for (const RealCase& c : one_real) check_field_padded_or_not(c, K, 191);
}

TEST(ValueScannerOneReal, RecordReader) {
  for (const RealCase& c : one_real) check_channel(c, c.text + "\n", K);
}

// ---- five real targets, the same on both sources ---------------------------

const RealCase five_reals[] = {
    {"1.0 2.0 3.0 4.0 5.0", 5, {1.0, 2.0, 3.0, 4.0, 5.0}, 0},
    {"1.0 2.0 3.0 4.0 5.0 6.0", 5, {1.0, 2.0, 3.0, 4.0, 5.0}, 0},
    {"1.0 2.0 3.0 4.0 5.0 junk\0"s, 5, {1.0, 2.0, 3.0, 4.0, 5.0}, 0},
    {"1.0 2.0 3.0", 5, {}, 24},
    {"1.0,2.0,,4.0,5.0", 5, {1.0, 2.0, K, 4.0, 5.0}, 0},
    {"1.0 , 2.0 ,3.0, 4.0 5.0", 5, {1.0, 2.0, 3.0, 4.0, 5.0}, 0},
    {"1.0, ,3.0,4.0,5.0", 5, {1.0, K, 3.0, 4.0, 5.0}, 0},
    {",,,,,", 5, {K, K, K, K, K}, 0},
    {", 2.0 3.0 4.0 5.0", 5, {K, 2.0, 3.0, 4.0, 5.0}, 0},
    {"1.0 2.0 / 4.0", 5, {1.0, 2.0, K, K, K}, 0},
    {"1.0 2.0/4.0", 5, {1.0, 2.0, K, K, K}, 0},
    {"1.0,/", 5, {1.0, K, K, K, K}, 0},
    {"3*1.5 2*2.5", 5, {1.5, 1.5, 1.5, 2.5, 2.5}, 0},
    {"2* 5.0 6.0 7.0", 5, {K, K, 5.0, 6.0, 7.0}, 0},
    {"3*,4.0 5.0", 5, {K, K, K, 4.0, 5.0}, 0},
    {"1.0 10*2.5", 5, {1.0, 2.5, 2.5, 2.5, 2.5}, 0},
    {"1.0 0*2.5", 5, {1.0, 2.5, 2.5, 2.5, 2.5}, 0},
    {"1.0 0*", 5, {1.0, K, K, K, K}, 0},
    {"2*(1.0,9.0) 3.0 4.0 5.0", 5, {}, 59},
    {"1.0 2.0 2*.T. 4.0", 5, {}, 59},
    {"1.0 2.0 3*.false.", 5, {}, 59},
    {"(1.0,9.0),(2.0,9.0) 3.0 4.0 5.0", 5, {1.0, 2.0, 3.0, 4.0, 5.0}, 0},
    {"Inf -Inf nan 1.0 2.0", 5, {inf, -inf, not_a_number, 1.0, 2.0}, 0},
    {"1.0 2.0 abc 4.0 5.0", 5, {}, 59},
    {"1.0 2.0\0 3.0 4.0 5.0"s, 5, {}, 59},
    {"1.0 2.0 \0 3.0 4.0 5.0"s, 5, {}, 59},
    {"1.0 2.0 3.0 4.0 1e999", 5, {}, 64},
    {"1.0 2.0 3.0 4.0 5.0 1e999", 5, {1.0, 2.0, 3.0, 4.0, 5.0}, 0},
    {"1.0 2.0 3*", 5, {1.0, 2.0, K, K, K}, 0},
    {"1.0 2.0 3*)", 5, {1.0, 2.0, K, K, K}, 0},
    {"1.0 2.0 2*) 9", 5, {}, 59},
};

TEST(ValueScannerFiveReals, TextField) {
  for (const RealCase& c : five_reals) check_field_padded_or_not(c, K, 191);
}

TEST(ValueScannerFiveReals, RecordReader) {
  for (const RealCase& c : five_reals) check_channel(c, c.text + "\n", K);
}

// ---- where the two sources differ ------------------------------------------

// Text fields: LF is passed over between items but ends no token; CR is not
// passed over; truth tokens give -1.0 and 0.0; an infinity or not-a-number
// directly followed by a comma is assigned and the call cannot go on.
const RealCase field_only[] = {
    {"\n1.5", 1, {1.5}, 0},
    {"1.5 \n 2.5", 2, {1.5, 2.5}, 0},
    {"1.5\n", 1, {}, 59},
    {"\r1.5", 1, {}, 59},
    {"1.0\r2.0", 2, {}, 59},
    {".true.", 1, {-1.0}, 0},
    {".F", 1, {0.0}, 0},
    {".t .false. .Tomato .f .F.", 5, {-1.0, 0.0, -1.0, 0.0, 0.0}, 0},
    {"Inf,5", 2, {}, 64},
    {"-nan(x),5", 2, {}, 64},
    {"2*Inf,5", 3, {}, 64},
    {"Inf,5", 1, {inf}, 0},
    {"2*Inf,5", 2, {inf, inf}, 0},
    {"Inf ,5", 2, {inf, 5.0}, 0},
    {"(Inf,5) 6", 2, {inf, 6.0}, 0},
};

TEST(ValueScannerTextFieldOnly, Reals) {
  for (const RealCase& c : field_only) check_field_padded_or_not(c, K, 191);
}

// Input channel: whole files. CR is passed over; record ends separate items;
// a comma at the start of the next line separates the value before it, a
// second comma stands for an empty value; a truth token cannot be converted.
const RealCase channel_only[] = {
    {"\n\n\n  4.5\n", 1, {4.5}, 0},
    {" \t\n\r\n\t1.5", 1, {1.5}, 0},
    {"5.0\r\n", 1, {5.0}, 0},
    {"\r5.0\n", 1, {5.0}, 0},
    {"5.0 \r 6.0\n", 2, {5.0, 6.0}, 0},
    {"5.0\r\r\n", 1, {}, 59},
    {"7.25", 1, {7.25}, 0},
    {"\n\n", 1, {}, 24},
    {"", 1, {}, 24},
    {"\x1a\n5.0\n", 1, {}, 24},
    {"\n\x1a\n5.0\n", 1, {}, 24},
    {"1.0\n", 2, {}, 24},
    {",\n9.0\n", 1, {K}, 0},
    {"1.0\n,2.0\n", 2, {1.0, 2.0}, 0},
    {"1.0,\n,2.0\n", 2, {1.0, K}, 0},
    {"1.0\n\n  ,\n 2.0\n", 2, {1.0, 2.0}, 0},
    {"1.0 2.0\n3.0\n", 3, {1.0, 2.0, 3.0}, 0},
    {"(1.0,\n2.0)\n", 1, {1.0}, 0},
    {"(\n1.0\n,\n2.0\n)\n", 1, {1.0}, 0},
    {"(1.0,\n", 1, {}, 24},
    {"3*\n4.0\n", 4, {K, K, K, 4.0}, 0},
    {"3*\n,4.0\n", 4, {K, K, K, 4.0}, 0},
    {".true.\n", 1, {}, 64},
    {".F\n", 1, {}, 64},
    {"Inf,5\n", 2, {inf, 5.0}, 0},
};

TEST(ValueScannerRecordReaderOnly, Reals) {
  for (const RealCase& c : channel_only) check_channel(c, c.text, K);
}

// Each call starts on a fresh record: what a call leaves unread of its last
// record is dropped.
TEST(ValueScannerRecordReaderOnly, EachCallStartsOnTheNextRecord) {
  const RealCase calls = {"1.0,2.0\n\n3.0 4.0\n/ 8.0\n,\n5.0\n", 1, {1.0, 3.0, K, K, 5.0}, 0};
  check_channel(calls, calls.text, K, 5);
  const RealCase past_the_end = {"1.0 2.0\n", 1, {}, 24};
  check_channel(past_the_end, past_the_end.text, K, 2);
}

// ---- integer targets -------------------------------------------------------

const IntegerCase integers[] = {
    {"5", 1, {5}, 0},
    {"  12  ", 1, {12}, 0},
    {"+7", 1, {7}, 0},
    {"\t5", 1, {5}, 0},
    {"-0", 1, {0}, 0},
    {"0000000000000000000000012", 1, {12}, 0},
    {"2147483647", 1, {2147483647}, 0},
    {"-2147483648", 1, {-2147483647 - 1}, 0},
    {"2147483648", 1, {}, 64},
    {"-2147483649", 1, {}, 64},
    {"99999999999999999999", 1, {}, 64},
    {"-2.7", 1, {-2}, 0},
    {"2.7", 1, {2}, 0},
    {"-0.5", 1, {0}, 0},
    {"1e3", 1, {1000}, 0},
    {".5e1", 1, {5}, 0},
    {"1.0+3", 1, {1000}, 0},
    {"1e-400", 1, {0}, 0},
    {"2147483647.9", 1, {2147483647}, 0},
    {"-2147483648.9", 1, {-2147483647 - 1}, 0},
    {"2147483648.0", 1, {}, 64},
    {"-2147483649.0", 1, {}, 64},
    {"3e9", 1, {}, 64},
    {"-3e9", 1, {}, 64},
    {"1e400", 1, {}, 64},
    {"1+3", 1, {}, 64},
    {"inf", 1, {}, 64},
    {"nan", 1, {}, 64},
    {"'5'", 1, {}, 64},
    {"abc", 1, {}, 59},
    {"(1,2)", 1, {}, 59},
    {"1.5.5", 1, {}, 59},
    {"1e3.5", 1, {}, 64},
    {"1-3.5", 1, {}, 64},
    {"1.0e5.0", 1, {}, 59},
    {".5d1.", 1, {}, 59},
    {"", 1, {}, 24},
    {",5", 1, {KI}, 0},
    {"/", 1, {KI}, 0},
    {"5 6", 1, {5}, 0},
    {"3*4 5", 2, {4, 4}, 0},
    {"2*,7", 3, {KI, KI, 7}, 0},
    {"2*(1,2)", 1, {}, 59},
    {"2*(1.0,2.0)", 1, {}, 59},
    {"2*.T.", 1, {}, 59},
    {"3*.false.", 1, {}, 59},
    {"2*'7'", 1, {}, 64},
};

TEST(ValueScannerIntegers, TextField) {
  for (const IntegerCase& c : integers) check_field_padded_or_not(c, KI, 80);
  const IntegerCase truth[] = {{".true.", 1, {-1}, 0}, {".f", 1, {0}, 0}};
  for (const IntegerCase& c : truth) check_field_padded_or_not(c, KI, 80);
}

TEST(ValueScannerIntegers, RecordReader) {
  for (const IntegerCase& c : integers) check_channel(c, c.text + "\n", KI);
  check_channel(IntegerCase{".true.", 1, {}, 64}, ".true.\n", KI);
}

// ---- equals_padded ---------------------------------------------------------

TEST(InputEqualsPadded, ComparesAsBlankPaddedFields) {
  struct Row {
    std::string a, b;
    bool equal;
  };
  const Row rows[] = {
      {"$hessian" + std::string(72, ' '), "$hessian", true},
      {"$hessian", "$hessian" + std::string(72, ' '), true},
      {"$hessian", "$hessian", true},
      {"", "", true},
      {"", "   ", true},
      {"$hessian\t" + std::string(71, ' '), "$hessian", false},
      {" $hessian" + std::string(71, ' '), "$hessian", false},
      {"$HESSIAN" + std::string(72, ' '), "$hessian", false},
      {"$hessian" + std::string(71, ' ') + "x", "$hessian", false},
      {"$hessian\0"s, "$hessian", false},
      {"$hessia", "$hessian", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(equals_padded(row.a, row.b), row.equal)
        << "\"" << row.a << "\" vs \"" << row.b << "\"";
  }
}

}  // namespace
}  // namespace gradpack::testing
