#pragma once

// Cells in test messages: their bits in hexadecimal.

#include <ostream>

#include "decimal/value_cell.h"

namespace gradpack::decimal {

inline void PrintTo(ValueCell cell, std::ostream* out) {
  const auto flags = out->flags();
  *out << "cell 0x" << std::hex << bits_of(cell);
  out->flags(flags);
}

}  // namespace gradpack::decimal
