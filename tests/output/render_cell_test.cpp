// Value cells rendered: decimals that render from their own digits and
// exponent (the powers of ten whose binary64 values lie just below them
// included), the ends of the range where that holds, and binary cells.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "cell_printer.h"
#include "decimal/cell_rules.h"
#include "output/cell_field.h"
#include "output/render_real.h"

namespace gradpack {
namespace {

std::string field_of_cell(decimal::ValueCell cell) {
  char field[field_width];
  put_cell_field(cell, field);
  return std::string(field, field_width);
}

std::string exact_field(double value) {
  char field[field_width];
  render_real_exact(value, field);
  return std::string(field, field_width);
}

// The binary64 value nearest mantissa * 10^scale, by the standard conversion.
double nearest(std::uint64_t mantissa, int scale, bool negative) {
  char text[48];
  const int length = std::snprintf(text, sizeof text, "%s%llue%d", negative ? "-" : "",
                                   static_cast<unsigned long long>(mantissa), scale);
  double value = 0;
  (void)std::from_chars(text, text + length, value);
  return value;
}

// The cell to_cell decides for mantissa * 10^scale, and whether its rules
// left the decimal to the conversion (which gives the nearest value here).
struct Decided {
  decimal::ValueCell cell;
  bool converted;
};

Decided decide(std::uint64_t mantissa, int scale, bool negative) {
  Decided decided{decimal::ValueCell{0x1234}, false};
  const auto binary = [&](double& value) {
    decided.converted = true;
    value = nearest(mantissa, scale, negative);
    return true;
  };
  EXPECT_TRUE(
      decimal::to_cell(decimal::decimal_parts_of(mantissa, scale, negative), binary, decided.cell));
  return decided;
}

struct DecimalCase {
  std::uint64_t mantissa;
  int scale;
  bool negative;
  bool renders_from_digits;  // inside the range where the text's digits are the field's
  const char* field;         // for those that are
};

const DecimalCase decimal_cases[] = {
    {1, 23, false, true, "  0.100000000000D+24"},  // 1e23's double lies below it
    {1, 99, false, true, "  0.100000000000+100"},  // and 1e99's
    {1, -100, false, true, "  0.100000000000D-99"},
    {1, -101, false, true, "  0.100000000000-100"},
    {999999999999, 87, false, true, "  0.999999999999D+99"},
    {999999999999, -111, true, true, " -0.999999999999D-99"},
    {999999999999, -112, true, true, " -0.999999999999-100"},
    {123, -2, false, true, "  0.123000000000D+01"},
    {123456789012, -16, true, true, " -0.123456789012D-04"},
    {29429965890, -11, false, true, "  0.294299658900D+00"},
    {1, -307, false, true, "  0.100000000000-306"},  // the smallest that renders from its digits
    {999999999999, -319, false, false, nullptr},     // 9.99999999999e-308: below it
    {1, -308, true, false, nullptr},
    {179769313486, 297, false, true, "  0.179769313486+309"},  // the largest
    {179769313487, 297, false, false, nullptr},                // beyond the largest finite value
    {1, 308, false, true, "  0.100000000000+309"},
    {1, 309, false, false, nullptr},
    {5, -324, false, false, nullptr},  // subnormal
};

TEST(RenderCell, DecimalsInRangeRenderFromTheirDigitsAsTheExactPathRendersTheirValues) {
  for (const DecimalCase& c : decimal_cases) {
    SCOPED_TRACE(std::to_string(c.mantissa) + "e" + std::to_string(c.scale));
    const Decided decided = decide(c.mantissa, c.scale, c.negative);
    EXPECT_EQ(decided.converted, !c.renders_from_digits);
    EXPECT_EQ(decimal::is_decimal_cell(decided.cell), c.renders_from_digits);
    if (c.renders_from_digits) {
      EXPECT_EQ(field_of_cell(decided.cell), c.field);
    }
    EXPECT_EQ(field_of_cell(decided.cell), exact_field(nearest(c.mantissa, c.scale, c.negative)));
  }
}

TEST(RenderCell, AnyCellOfADecimalRendersAsTheExactPathRendersItsValue) {
  // to_cell takes every case above, subnormals and overflow aside, one way
  // or the other; 13 to 17 digits and zeros too.
  struct Case {
    std::uint64_t mantissa;
    int scale;
    bool negative;
  };
  const Case cases[] = {
      {1, 23, false},
      {1, 22, true},
      {1234567890125, -12, false},
      {1234567890135, -12, true},
      {12345678901234567, -20, false},
      {99999999999995, -14, false},
      {0, 0, false},
      {0, 99, true},
      {179769313486, 297, false},
      {17976931348623157, 292, false},
      {22250738585072014, -324, false},
      {999999999999, -319, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mantissa) + "e" + std::to_string(c.scale));
    decimal::ValueCell cell{};
    if (!decimal::to_cell(c.mantissa, c.scale, c.negative, cell)) {
      // No exact step settles it: the caller takes the general conversion.
      cell = decimal::binary_cell(nearest(c.mantissa, c.scale, c.negative));
    }
    EXPECT_EQ(field_of_cell(cell), exact_field(nearest(c.mantissa, c.scale, c.negative)));
  }
}

// Decimals of 13 to 19 digits rounded to twelve from their text: taken
// exactly where the digits after the twelfth lie outside the band from
// 49,984 to 50,016 units of the 17th digit (fractions of a unit included),
// and then rendered as the exact path renders their binary64 values; on both
// sides of each band edge and of the tie, at trailing groups of 999 (the
// carries), at twelve 9s (the carry into the exponent), at 10^11 (whose
// binary64 value may lie in the decade below), and at the exponents' ends.
TEST(RenderCell, LongDecimalsRoundedFromTheirTextRenderAsTheExactPathRendersTheirValues) {
  // The digits after the twelfth, as units of the 17th digit and a fraction
  // of one in millionths.
  struct Rest {
    std::uint64_t units;
    std::uint64_t millionths;
    bool in_band;
  };
  const Rest rests[] = {
      {0, 0, false},          {1, 0, false},     {11, 0, false},         {49983, 0, false},
      {49983, 999999, false}, {49984, 0, true},  {49984, 1, true},       {49999, 999999, true},
      {50000, 0, true},       {50000, 1, true},  {50016, 0, true},       {50016, 1, false},
      {50017, 0, false},      {99999, 0, false}, {99999, 999999, false},
  };
  // Rounding up carries through none to all of the groups of three.
  const std::uint64_t prefixes[] = {
      100000000000ULL, 100000000001ULL, 123456789012ULL, 123456789999ULL, 123456999999ULL,
      123999999999ULL, 500000000000ULL, 999999999000ULL, 999999999998ULL, 999999999999ULL};
  const int exponents[] = {-299, -98, -1, 0, 1, 23, 99, 100, 300};
  int taken = 0;
  for (int digits = 13; digits <= 19; ++digits) {
    for (const Rest& rest : rests) {
      // The rest as the digits from the 13th to the last: units beyond the
      // written digits must be zero, fraction digits beyond them dropped.
      std::uint64_t written = rest.units;
      bool representable = true;
      if (digits < 17) {
        const std::uint64_t step = decimal::integer_powers_of_ten[17 - digits];
        representable = rest.units % step == 0 && rest.millionths == 0;
        written = rest.units / step;
      } else {
        const std::uint64_t more = decimal::integer_powers_of_ten[digits - 17];
        const std::uint64_t fraction = rest.millionths * more / 1000000;
        representable = fraction * 1000000 == rest.millionths * more;
        written = rest.units * more + fraction;
      }
      if (!representable) continue;
      for (std::uint64_t prefix : prefixes) {
        const std::uint64_t mantissa =
            prefix * decimal::integer_powers_of_ten[digits - 12] + written;
        for (int exponent : exponents) {
          for (bool negative : {false, true}) {
            const int scale = exponent - digits;
            SCOPED_TRACE(std::to_string(mantissa) + "e" + std::to_string(scale));
            const Decided decided = decide(mantissa, scale, negative);
            EXPECT_EQ(decided.converted, rest.in_band);
            EXPECT_EQ(decimal::is_decimal_cell(decided.cell), !rest.in_band);
            EXPECT_EQ(field_of_cell(decided.cell), exact_field(nearest(mantissa, scale, negative)));
            if (!decided.converted) ++taken;
          }
        }
      }
    }
  }
  EXPECT_GT(taken, 1000);
  // Outside the exponents -299 to 300, or past 19 digits, never rounded
  // from the text.
  EXPECT_TRUE(decide(1234567890123ULL, -13 - 300, false).converted);
  EXPECT_TRUE(decide(1234567890123ULL, -13 + 301, false).converted);
  EXPECT_TRUE(decide(12345678901234567891ULL, -20, false).converted);
  const Decided top = decide(9999999999999ULL, -13 + 300, true);
  EXPECT_FALSE(top.converted);
  EXPECT_EQ(field_of_cell(top.cell), " -0.100000000000+301");
}

// The field of a decimal cell, written out here by snprintf.
std::string printed_field(std::uint64_t twelve, int exponent, bool negative) {
  char text[32];
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const char sign = exponent < 0 ? '-' : '+';
  if (magnitude <= 99) {
    std::snprintf(text, sizeof text, " %s0.%012lluD%c%02d", negative ? "-" : " ",
                  static_cast<unsigned long long>(twelve), sign, magnitude);
  } else {
    std::snprintf(text, sizeof text, " %s0.%012llu%c%03d", negative ? "-" : " ",
                  static_cast<unsigned long long>(twelve), sign, magnitude);
  }
  return text;
}

// Every group of three digits in each of the four places, every exponent a
// decimal cell can hold with both signs, and the zeros: each cell's digits,
// lead and exponent as they are written out.
TEST(RenderCell, EveryDigitGroupInEveryPlaceAndEveryExponent) {
  const std::uint64_t places[] = {1000000000ULL, 1000000ULL, 1000ULL, 1ULL};
  const std::uint64_t others[] = {100000000000ULL, 999999999999ULL, 123456789012ULL};
  for (std::uint64_t place : places) {
    for (std::uint64_t other : others) {
      const std::uint64_t around = other - (other / place % 1000) * place;  // the group cleared
      for (std::uint64_t group = place == places[0] ? 100 : 0; group < 1000; ++group) {
        const std::uint64_t twelve = around + group * place;
        ASSERT_EQ(field_of_cell(decimal::decimal_cell(twelve, -3, true)),
                  printed_field(twelve, -3, true));
      }
    }
  }
  for (int exponent = -306; exponent <= 309; ++exponent) {
    for (bool negative : {false, true}) {
      ASSERT_EQ(field_of_cell(decimal::decimal_cell(123456789012ULL, exponent, negative)),
                printed_field(123456789012ULL, exponent, negative));
    }
  }
  EXPECT_EQ(field_of_cell(decimal::binary_cell(0.0)), "  0.000000000000D+00");
  EXPECT_EQ(field_of_cell(decimal::binary_cell(-0.0)), "  0.000000000000D+00");
}

TEST(RenderCell, BinaryCellsRenderTheirValuesAndNoNaNReadsAsADecimal) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -76.40112345678912,
                           1e-310,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::max()};
  for (double value : values) {
    EXPECT_FALSE(decimal::is_decimal_cell(decimal::binary_cell(value))) << value;
    EXPECT_EQ(field_of_cell(decimal::binary_cell(value)), exact_field(value)) << value;
  }
  // A NaN with a payload where a decimal cell keeps its digits, quiet bit
  // clear: still NaN.
  const std::uint64_t nans[] = {0x7FF0000000000001ULL, 0xFFF00174876E8000ULL, 0x7FF8000000000000ULL,
                                0xFFF8000000000000ULL};
  for (std::uint64_t bits : nans) {
    const decimal::ValueCell cell = decimal::binary_cell(std::bit_cast<double>(bits));
    EXPECT_FALSE(decimal::is_decimal_cell(cell));
    EXPECT_EQ(field_of_cell(cell), "                 NaN");
  }
}

}  // namespace
}  // namespace gradpack
