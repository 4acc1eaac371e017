#pragma once

// Decimal cells of eleven-digit values with random signs and exponents, the
// same for every benchmark that renders cells (one fixed seed).

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "decimal/cell_rules.h"

inline std::vector<gradpack::decimal::ValueCell> eleven_digit_cells(std::size_t count) {
  std::mt19937_64 random(5);
  std::vector<gradpack::decimal::ValueCell> cells(count);
  for (gradpack::decimal::ValueCell& cell : cells) {
    const std::uint64_t mantissa = 10000000000ULL + random() % 90000000000ULL;
    const int scale = static_cast<int>(random() % 8) - 16;
    (void)gradpack::decimal::to_cell(mantissa, scale, (random() & 1) != 0, cell);
  }
  return cells;
}
