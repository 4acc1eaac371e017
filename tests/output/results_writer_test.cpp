#include "output/results_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/io_runtime/channels.h"
#include "output/results_layout.h"
#include "test_support.h"

namespace gradpack {
namespace {

using testing::read_file;
using testing::record_of;
using testing::TempDir;

// Writes a triangle held row by row (row i's elements 1 … i, then row
// i + 1's), each value as its binary cell.
void write_row_major_triangle(const double* triangle, std::int64_t order) {
  write_hessian_records(order, [triangle](std::int64_t row, std::int64_t first, std::size_t count,
                                          decimal::ValueCell* cells) {
    const double* row_start = triangle + row * (row - 1) / 2;
    for (std::size_t k = 0; k < count; ++k) {
      cells[k] = decimal::binary_cell(row_start[first + static_cast<std::int64_t>(k)]);
    }
  });
}

// Runs `write` with the results channel open on a fresh file and returns the file.
template <typename Write>
std::string written_by(Write write) {
  TempDir dir;
  open_channel(results_channel, dir.file("out.txt"), Disposition::replace);
  write();
  close_channel(results_channel);
  return read_file(dir.file("out.txt"));
}

TEST(ValueStatement, RecordBreaksDependOnlyOnTheCountTaken) {
  const double values[] = {1, 2, 3, 4, 5, 6, 7};
  // Pieces of 1, 0, 4 and 2 values: the breaks fall after the 3rd and 6th.
  std::string text = written_by([&] {
    ValueStatement statement(3);
    statement.put(values, 1);
    statement.put(values + 1, 0);
    statement.put(values + 1, 4);
    statement.put(values + 5, 2);
    statement.finish();
  });
  EXPECT_EQ(text, record_of({1, 2, 3}) + record_of({4, 5, 6}) + record_of({7}));
}

// Pieces of any size, across several blocks, give the records that the same
// values put one by one give.
TEST(ValueStatement, PiecesGiveTheRecordsOfValuesPutOneByOne) {
  std::vector<double> values(60000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) - 0.25;
  const std::vector<std::vector<std::size_t>> piece_patterns = {
      {60000}, {1, 59999}, {2, 0, 7, 40000, 1, 19990}, {3, 59994, 3}, {59999, 1}, {4, 4, 59992}};
  for (int per_record : {3, 4}) {
    const std::string one_by_one = written_by([&] {
      ValueStatement statement(per_record);
      for (double value : values) statement.put(value);
      statement.finish();
    });
    for (const std::vector<std::size_t>& pieces : piece_patterns) {
      std::string text = written_by([&] {
        ValueStatement statement(per_record);
        std::size_t at = 0;
        for (std::size_t piece : pieces) {
          statement.put(values.data() + at, piece);
          at += piece;
        }
        statement.finish();
      });
      EXPECT_TRUE(text == one_by_one) << per_record << " per record, " << pieces.size()
                                      << " pieces: " << text.size() << " of " << one_by_one.size();
    }
  }
}

TEST(ValueStatement, NoValueGivesOneEmptyRecord) {
  EXPECT_EQ(written_by([] { ValueStatement(3).finish(); }), "\n");
}

TEST(ValueStatement, FullLastRecordHasNoEmptyRecordAfterIt) {
  const double values[] = {1, 2, 3, 4, 5, 6};
  std::string text = written_by([&] {
    ValueStatement statement(3);
    statement.put(values, 6);
    statement.finish();
  });
  EXPECT_EQ(text, record_of({1, 2, 3}) + record_of({4, 5, 6}));
}

TEST(ResultsRecords, EachSectionsGrouping) {
  std::string zeros3 = record_of({0, 0, 0});
  EXPECT_EQ(written_by([] { write_energy_record(-1.5); }), record_of({-1.5, 0, 0, 0}));
  EXPECT_EQ(written_by([] {
              write_gradient_record(decimal::binary_cell(1), decimal::binary_cell(-2),
                                    decimal::binary_cell(3));
            }),
            record_of({1, -2, 3}));
  EXPECT_EQ(written_by([] { write_polar_records(); }), zeros3 + zeros3);
  EXPECT_EQ(written_by([] { write_ddip_records(2); }),
            std::string() + zeros3 + zeros3 + zeros3 + zeros3 + zeros3 + zeros3);
  EXPECT_EQ(written_by([] { write_ddip_records(0); }), "\n");
  EXPECT_EQ(written_by([] { write_ddip_records(-4); }), "\n");
}

TEST(ResultsRecords, HessianTriangleRunsAcrossRowBreaks) {
  // Order 3: H11 | H21 H22 | H31 H32 H33 gives two records of three.
  const double triangle[] = {11, 21, 22, 31, 32, 33};
  EXPECT_EQ(written_by([&] { write_row_major_triangle(triangle, 3); }),
            record_of({11, 21, 22}) + record_of({31, 32, 33}));
  EXPECT_EQ(written_by([&] { write_row_major_triangle(triangle, 0); }), "\n");
}

TEST(ResultsRecords, LargeStreamCrossesManyBlocks) {
  // More than one output block: the records must come out whole and in order.
  const std::int64_t order = 600;  // 180,300 values, 60,100 records
  constexpr std::size_t record_size = results_layout::record_bytes(3);
  std::vector<double> triangle(static_cast<std::size_t>(order * (order + 1) / 2));
  for (std::size_t i = 0; i < triangle.size(); ++i) triangle[i] = static_cast<double>(i) + 0.5;
  std::string text = written_by([&] { write_row_major_triangle(triangle.data(), order); });
  ASSERT_EQ(text.size(), triangle.size() / 3 * record_size);
  for (std::size_t record = 0; record < triangle.size() / 3; record += 997) {
    EXPECT_EQ(
        text.substr(record * record_size, record_size),
        record_of({triangle[3 * record], triangle[3 * record + 1], triangle[3 * record + 2]}));
  }
  EXPECT_EQ(
      text.substr(text.size() - record_size),
      record_of({triangle[triangle.size() - 3], triangle[triangle.size() - 2], triangle.back()}));
}

}  // namespace
}  // namespace gradpack
