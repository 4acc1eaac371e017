// The results block's account of what the file holds: a response's
// hand-over may come between any two steps of the writer, and may come
// twice, and the file is still every completed record exactly once.
#include "failure/io_runtime/results_buffer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "failure/io_runtime/channels.h"
#include "output/render_real.h"
#include "output/results_layout.h"
#include "output/results_writer.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

std::string field_of(double value) {
  char field[field_width];
  render_real(value, field);
  return std::string(field, field_width);
}

long size_of(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

TEST(ResultsBuffer, HandOverBetweenAnyTwoStepsWritesEachRecordOnce) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  open_channel(results_channel, path, Disposition::replace);
  // Enough records for the block to be handed over and started anew twice.
  constexpr long record_size = results_layout::record_bytes(3);
  constexpr long records = 2 * output_block_size / record_size + 1000;
  std::string expected;
  {
    ValueStatement statement(3);
    for (long value = 0; value < 3 * records; ++value) {
      statement.put(static_cast<double>(value));
      // The record before this value's is whole now.
      const long completed = value / 3;
      hand_over_output_quietly();
      ASSERT_EQ(size_of(path), completed * record_size) << "after value " << value;
      if (value % 997 == 0) {
        hand_over_output_quietly();
        ASSERT_EQ(size_of(path), completed * record_size) << "again after value " << value;
      }
      expected += field_of(static_cast<double>(value));
      if (value % 3 == 2) expected += '\n';
    }
    statement.finish();
  }
  hand_over_output_quietly();
  close_channel(results_channel);
  EXPECT_TRUE(read_file(path) == expected) << read_file(path).size() << " of " << expected.size();
}

}  // namespace
}  // namespace gradpack::testing
