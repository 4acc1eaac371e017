// Storing a Hessian's lower triangle as its row lines arrive (block by block
// of five columns, row after row) and reading it back row by row, as the
// writer does: the store in the file's order with rows gathered when written,
// beside the packed row-major triangle it replaced, whose stores stride
// across the whole triangle. The storage is touched once before timing, so
// page faults stay out of both.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "input/hessian_blocks.h"

namespace {

using gradpack::decimal::ValueCell;

std::vector<ValueCell> touched_storage(std::int64_t order) {
  return std::vector<ValueCell>(
      static_cast<std::size_t>(gradpack::HessianBlocks::cell_count(order)), ValueCell{1});
}

// The row values a row line gives, five per line (the block's columns).
inline ValueCell row_value(std::int64_t row, std::int64_t column) {
  return static_cast<ValueCell>(static_cast<std::uint64_t>(row * 131 + column));
}

// Reads every row back through a staging row, summing the cells so that
// nothing is optimised away.
template <typename Gather>
std::uint64_t read_rows(std::int64_t order, Gather gather) {
  ValueCell staging[320];
  std::uint64_t sum = 0;
  for (std::int64_t row = 1; row <= order; ++row) {
    for (std::int64_t first = 0; first < row; first += 320) {
      const std::int64_t count = row - first < 320 ? row - first : 320;
      gather(row, first, static_cast<std::size_t>(count), staging);
      for (std::int64_t k = 0; k < count; ++k) sum += gradpack::decimal::bits_of(staging[k]);
    }
  }
  return sum;
}

void BM_StoreInFileOrderThenGatherRows(benchmark::State& state) {
  const std::int64_t order = state.range(0);
  std::vector<ValueCell> storage = touched_storage(order);
  const gradpack::HessianBlocks blocks(storage.data(), order);
  for (auto _ : state) {
    for (std::int64_t first = 1; first <= order; first += 5) {
      const std::int64_t last = first + 4 < order ? first + 4 : order;
      ValueCell* destination = blocks.block_cells((first - 1) / 5);
      for (std::int64_t row = first; row <= order; ++row) {
        const std::int64_t kept = (row < last ? row : last) - first + 1;
        for (std::int64_t j = 0; j < kept; ++j) destination[j] = row_value(row, first + j);
        destination += kept;
      }
    }
    benchmark::DoNotOptimize(
        read_rows(order, [&blocks](std::int64_t row, std::int64_t first, std::size_t count,
                                   ValueCell* cells) { blocks.gather(row, first, count, cells); }));
  }
  state.SetItemsProcessed(state.iterations() * gradpack::HessianBlocks::cell_count(order));
}

void BM_StoreRowMajorThenReadRows(benchmark::State& state) {
  const std::int64_t order = state.range(0);
  std::vector<ValueCell> storage = touched_storage(order);
  ValueCell* const triangle = storage.data();
  for (auto _ : state) {
    for (std::int64_t first = 1; first <= order; first += 5) {
      const std::int64_t last = first + 4 < order ? first + 4 : order;
      ValueCell* row_start = triangle;  // row r's element in column 1
      for (std::int64_t row = 1; row <= order; ++row) {
        const std::int64_t kept = row < first ? 0 : (row < last ? row : last) - first + 1;
        ValueCell* destination = row_start + (first - 1);
        __builtin_prefetch(destination + row, 1, 0);
        for (std::int64_t j = 0; j < kept; ++j) destination[j] = row_value(row, first + j);
        row_start += row;
      }
    }
    benchmark::DoNotOptimize(read_rows(order, [triangle](std::int64_t row, std::int64_t first,
                                                         std::size_t count, ValueCell* cells) {
      const ValueCell* from = triangle + row * (row - 1) / 2 + first;
      for (std::size_t k = 0; k < count; ++k) cells[k] = from[k];
    }));
  }
  state.SetItemsProcessed(state.iterations() * gradpack::HessianBlocks::cell_count(order));
}

BENCHMARK(BM_StoreInFileOrderThenGatherRows)->Arg(3000)->Arg(9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRowMajorThenReadRows)->Arg(3000)->Arg(9000)->Unit(benchmark::kMillisecond);

}  // namespace
