// Records of one fixed-point number read by their own reading against the
// value scanner, bit for bit (and each value's cell rendered as the value): a table of records that
// reading must take or leave, and random numbers of 1 to 19 digits. Each record is followed by
// others, so that a record taken or left shows in what is read after it.

#include "input/fixed_point_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "input_test_helpers.h"
#include "output/cell_field.h"
#include "output/render_real.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

constexpr int values_read = 4;

// The first four values of `content` read one value a record, by the value
// scanner alone or by the fixed-point reading where it takes the record. (The
// first record is always the scanner's: nothing has been read before it.)
std::vector<double> values_of(const std::string& content, bool fixed_point, int& taken) {
  TempDir dir;
  const std::string path = dir.file("mol.engrad");
  write_file(path, content);
  std::vector<double> values(values_read, -1.0);
  taken = 0;
  with_input_file(path, [&](RecordReader& input) {
    FixedPointRecords records;
    for (double& value : values) {
      decimal::ValueCell cell{};
      if (fixed_point && records.take(input, value, cell)) {
        ++taken;
        // The cell renders as the value the scanner reads.
        char by_cell[field_width];
        char by_value[field_width];
        put_cell_field(cell, by_cell);
        render_real(value, by_value);
        EXPECT_EQ(std::string(by_cell, field_width), std::string(by_value, field_width));
      } else {
        read_values(input, 1, &value);
      }
    }
  });
  return values;
}

void expect_read_as_the_scanner_reads(const std::string& content, int expected_taken) {
  SCOPED_TRACE("content \"" + content + "\"");
  int taken = 0;
  int untouched = 0;
  const std::vector<double> by_scanner = values_of(content, false, untouched);
  const std::vector<double> by_records = values_of(content, true, taken);
  for (int i = 0; i < values_read; ++i) EXPECT_TRUE(same(by_records[i], by_scanner[i])) << i;
  if (expected_taken >= 0) {
    EXPECT_EQ(taken, expected_taken);
  }
}

TEST(FixedPointRecords, TakesOnlyRecordsOfOneFixedPointNumber) {
  struct Case {
    const char* record;
    bool taken;
  };
  const Case cases[] = {
      {"      -0.012679024003", true},
      {"0.5", true},
      {"+1.25", true},
      {"  -0.000000000000  ", true},
      {"1234567890.123456789", true},  // 19 digits
      {"-37649.350439143392", true},
      {"  +12.5000000", true},
      {"00000001.5", true},
      {"  -0.1234567890123456", true},   // sixteen fraction digits
      {"  -0.12345678901234567", true},  // seventeen
      {"1234567.123456789012", true},    // 19 digits
      {"1234567.1234567890123", false},  // 20 digits
      {"   0.1234 5678", false},
      {"   0.12345678,9", false},
      {"1234567890.1234567891", false},  // 20 digits
      {"0.00000000000000000001", false},
      {"1.", false},
      {".5", false},
      {"-.5", false},
      {"1.5e3", false},
      {"1.5D3", false},
      {"1.5 2.5", false},
      {"1.5,", false},
      {"1.5/", false},
      {"\t1.5", false},
      {"1.5\t", false},
      {"2*1.5", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) {
    // After a record of the same length with its period at the same place,
    // which the reading takes: the case is then read as laid out like it.
    const std::string record(c.record);
    const std::size_t period = record.find('.');
    if (period != std::string::npos && period > 0 && record.size() - period - 1 >= 1 &&
        record.size() - period - 1 <= 18) {
      const std::string lead =
          std::string(period - 1, ' ') + "1." + std::string(record.size() - period - 1, '2');
      expect_read_as_the_scanner_reads("0.25\n" + lead + "\n" + record + "\n  7.25\n -8.5\n9.5\n",
                                       c.taken ? 3 : 2);
    }
    // The case, then records the reading takes (more than are read: a case
    // that holds no value takes the next record too, and a record is taken
    // only once the bytes after its line feed are read): a record left to
    // the scanner must not cost the next ones their own reading.
    expect_read_as_the_scanner_reads(
        "0.25\n" + std::string(c.record) + "\n  7.25\n -8.5\n9.5\n10.5\n", c.taken ? 3 : 2);
    expect_read_as_the_scanner_reads(
        "0.25\r\n" + std::string(c.record) + "\r\n  7.25\r\n -8.5\r\n9.5\r\n10.5\r\n",
        c.taken ? 3 : 2);
  }
  // Records of other lengths one after another, a last record without its
  // line feed (left to the scanner).
  expect_read_as_the_scanner_reads("0.25\n1.5\n  -22.75\n3.125", 2);
}

TEST(FixedPointRecords, RandomNumbersOfUpTo19DigitsAgreeWithTheScanner) {
  std::mt19937_64 random(19);
  for (int n = 0; n < 3000; ++n) {
    std::string content;
    for (int v = 0; v < values_read; ++v) {
      const int digits = static_cast<int>(random() % 19) + 1;
      const int whole = static_cast<int>(random() % static_cast<unsigned>(digits));
      std::string text = random() % 2 ? "-" : "";
      for (int i = 0; i < digits; ++i) {
        if (i == whole + 1 || (whole == 0 && i == 1)) text.push_back('.');
        text.push_back(static_cast<char>('0' + random() % 10));
      }
      if (text.find('.') == std::string::npos) text += ".5";
      content += std::string(random() % 6, ' ') + text + (random() % 4 ? "\n" : "\r\n");
    }
    expect_read_as_the_scanner_reads(content, -1);
  }
}

// Records of one layout, as a program prints them with one format: the
// reading expects each to be laid out as the one before it.
TEST(FixedPointRecords, RecordsOfOneLayoutAgreeWithTheScanner) {
  std::mt19937_64 random(7);
  for (int n = 0; n < 3000; ++n) {
    const int precision = static_cast<int>(random() % 18) + 1;
    const int width = precision + static_cast<int>(random() % 9) + 2;
    const double scale = std::pow(10.0, static_cast<double>(random() % 8) - 4.0);
    std::string content;
    for (int v = 0; v < values_read; ++v) {
      const double value = std::uniform_real_distribution<double>(-1.0, 1.0)(random) * scale;
      char line[64];
      std::snprintf(line, sizeof line, "%*.*f\n", width, precision, value);
      content += line;
    }
    expect_read_as_the_scanner_reads(content, -1);
  }
}

}  // namespace
}  // namespace gradpack::testing
