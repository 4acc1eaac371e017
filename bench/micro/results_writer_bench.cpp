// The results writer: the Hessian stream rendered and handed to a regular
// file in blocks, against one write per record as a FIFO or device gets.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "failure/io_runtime/channels.h"
#include "output/results_layout.h"
#include "output/results_writer.h"

namespace {

std::vector<double> hessian_triangle(std::int64_t order) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> magnitude(-1.0, 1.0);
  // Rows are packed one after another, row r holding r values: order 300 gives 45,150.
  std::vector<double> triangle(static_cast<std::size_t>(order * (order + 1) / 2));
  for (double& value : triangle) value = magnitude(random) * 1e-2;
  return triangle;
}

void write_triangle(benchmark::State& state, const std::string& path) {
  const std::int64_t order = state.range(0);
  const std::vector<double> triangle = hessian_triangle(order);
  // Opening and closing the channel are inside the timed loop, so each iteration covers a whole
  // output pass; the triangle is built before it.
  for (auto _ : state) {
    gradpack::open_channel(gradpack::results_channel, path, gradpack::Disposition::replace);
    gradpack::write_hessian_records(order, [&triangle](std::int64_t row, std::int64_t first,
                                                       std::size_t count,
                                                       gradpack::decimal::ValueCell* cells) {
      // Rows count from 1 and `first` from 0. Row 3 starts at 3 * 2 / 2 = 3, just past the 1 + 2
      // values of the rows before it.
      const double* row_start = triangle.data() + row * (row - 1) / 2;
      for (std::size_t k = 0; k < count; ++k) {
        cells[k] = gradpack::decimal::binary_cell(row_start[first + static_cast<std::int64_t>(k)]);
      }
    });
    gradpack::close_channel(gradpack::results_channel);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangle.size()));
  using gradpack::results_layout::values_per_record;
  // The integer division comes first, so values that do not fill a whole record are left out of
  // the byte count.
  const std::size_t bytes = triangle.size() / values_per_record *
                            gradpack::results_layout::record_bytes(values_per_record);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_WriteHessianToRegularFile(benchmark::State& state) {
  char pattern[] = "/tmp/gradpack-writer-bench-XXXXXX";
  // mkstemp creates the file and writes the final name into the array, which must therefore be
  // writable. Only the name is used afterwards, so the descriptor is closed at once.
  int fd = ::mkstemp(pattern);
  ::close(fd);
  write_triangle(state, pattern);
  ::unlink(pattern);
}
BENCHMARK(BM_WriteHessianToRegularFile)->Arg(300)->Arg(1500);

void BM_WriteHessianRecordByRecord(benchmark::State& state) {
  write_triangle(state, "/dev/null");  // a device: one write per record
}
// Order 300 is also the smaller regular-file case, so the two can be compared on an identical
// triangle.
BENCHMARK(BM_WriteHessianRecordByRecord)->Arg(300);

}  // namespace
