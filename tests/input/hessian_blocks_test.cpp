// The store of a Hessian's lower triangle in the file's order: filled block
// by block as the reader fills it, every row gathered back whole and in
// pieces, for orders whose last block holds one to five columns.

#include "input/hessian_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cell_printer.h"

namespace gradpack {
namespace {

using decimal::ValueCell;

ValueCell element(std::int64_t row, std::int64_t column) {
  return static_cast<ValueCell>(static_cast<std::uint64_t>(row * 1000 + column));
}

TEST(HessianBlocks, RowsGatheredFromTheBlocksAreTheRowsStored) {
  for (std::int64_t order : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 23, 40}) {
    SCOPED_TRACE("order " + std::to_string(order));
    std::vector<ValueCell> storage(static_cast<std::size_t>(HessianBlocks::cell_count(order)) + 1,
                                   ValueCell{});
    const ValueCell guard{0xFFFF};
    storage.back() = guard;
    const HessianBlocks blocks(storage.data(), order);
    // As the reader stores them: block after block, row after row, the
    // elements from the block's first column up to the diagonal.
    for (std::int64_t first = 1; first <= order; first += 5) {
      const std::int64_t last = first + 4 < order ? first + 4 : order;
      ValueCell* destination = blocks.block_cells((first - 1) / 5);
      if (first > 1) {
        EXPECT_EQ(destination[-1], element(order, first - 1)) << "blocks follow each other";
      }
      for (std::int64_t row = first; row <= order; ++row) {
        for (std::int64_t column = first; column <= (row < last ? row : last); ++column) {
          *destination++ = element(row, column);
        }
      }
      if (last == order) {
        EXPECT_EQ(destination, storage.data() + storage.size() - 1);
      }
    }
    EXPECT_EQ(storage.back(), guard);
    for (std::int64_t row = 1; row <= order; ++row) {
      // Whole, and in pieces of 1, 3 and 7 columns that start anywhere in a block.
      for (std::int64_t piece : {row, std::int64_t{1}, std::int64_t{3}, std::int64_t{7}}) {
        for (std::int64_t from = 0; from < row; from += piece) {
          const std::int64_t count = from + piece <= row ? piece : row - from;
          std::vector<ValueCell> cells(static_cast<std::size_t>(count), ValueCell{});
          blocks.gather(row, from, cells.size(), cells.data());
          for (std::int64_t k = 0; k < count; ++k) {
            ASSERT_EQ(cells[static_cast<std::size_t>(k)], element(row, from + k + 1))
                << "row " << row << ", column " << from + k + 1 << ", piece " << piece;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace gradpack
