#pragma once

#include <cstdint>

#include "decimal/value_cell.h"

namespace gradpack {

inline constexpr const char* gradient_file_name = "mol.engrad";

using EnergyHandler = void (*)(double energy);
// An atom's components as cells: a fixed-point component of up to twelve
// digits keeps its own digits, any other its binary64 value.
using AtomHandler = void (*)(std::int32_t atom, decimal::ValueCell x, decimal::ValueCell y,
                             decimal::ValueCell z);

// Reads mol.engrad on the input channel: seven records skipped, the energy,
// three records skipped, then x, y and z of each atom, every value by its own
// read on a fresh record. Each handler is called as soon as its values are
// read, before the reader goes further into the file.
void read_gradient_file(std::int32_t natoms, EnergyHandler on_energy, AtomHandler on_atom);

}  // namespace gradpack
