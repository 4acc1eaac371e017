#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decimal/value_cell.h"

namespace gradpack {

// The lower triangle of a matrix of `order` rows, kept in the order a
// Hessian file gives it: block by block of five columns (the last block
// possibly narrower), and within a block row by row from the block's first
// column on, each row's elements of the block's columns up to the diagonal.
// A block is filled front to back as its row lines arrive; rows are gathered
// from the blocks when the triangle is written.
class HessianBlocks {
 public:
  static constexpr std::int64_t block_width = 5;
  // Cells ahead of those gathered, about five rows of a full block.
  static constexpr std::int64_t prefetch_distance = 24;

  HessianBlocks(decimal::ValueCell* cells, std::int64_t order) : cells_(cells), order_(order) {}

  std::int64_t order() const { return order_; }

  // The number of cells of a triangle of `order` rows.
  static constexpr std::int64_t cell_count(std::int64_t order) {
    return order > 0 ? order * (order + 1) / 2 : 0;
  }

  // The first cell of block `block` (from 0): every block before it is full.
  decimal::ValueCell* block_cells(std::int64_t block) const {
    return cells_ + block * cell_count(block_width) + block_width * block * (order_ - block_width) -
           block_width * block_width * block * (block - 1) / 2;
  }

  // Row `row`'s (from 1) cells of columns first + 1 … first + count, all at
  // or left of the diagonal, into `out`.
  void gather(std::int64_t row, std::int64_t first, std::size_t count,
              decimal::ValueCell* out) const {
    std::int64_t block = first / block_width;
    std::int64_t column = first - block * block_width;  // within the block
    const decimal::ValueCell* block_start = block_cells(block);
    while (count > 0) {
      const std::int64_t below = row - 1 - block * block_width;  // the row's place in the block
      const std::int64_t offset = below < block_width ? below * (below + 1) / 2
                                                      : block_width * (block_width + 1) / 2 +
                                                            block_width * (below - block_width);
      std::size_t piece = static_cast<std::size_t>(block_width - column);
      if (piece > count) piece = count;
      const decimal::ValueCell* from = block_start + offset + column;
      // Each block is a stream of its own, too many for the processor to
      // follow: ask for the cells of a few rows later now.
      __builtin_prefetch(from + prefetch_distance);
      if (piece == block_width) {
        std::memcpy(out, from, block_width * sizeof *out);  // of a known size: no call
      } else {
        std::memcpy(out, from, piece * sizeof *out);
      }
      out += piece;
      count -= piece;
      block_start += block_width * (block_width + 1) / 2 +
                     block_width * (order_ - block * block_width - block_width);
      ++block;
      column = 0;
    }
  }

 private:
  decimal::ValueCell* cells_;
  std::int64_t order_;
};

}  // namespace gradpack
