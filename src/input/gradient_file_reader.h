#pragma once

#include <cstdint>

namespace gradpack {

inline constexpr const char* gradient_file_name = "mol.engrad";

using EnergyHandler = void (*)(double energy);
using AtomHandler = void (*)(std::int32_t atom, double x, double y, double z);

// Reads mol.engrad on the input channel: seven records skipped, the energy,
// three records skipped, then x, y and z of each atom, every value by its own
// read on a fresh record. Each handler is called as soon as its values are
// read, before the reader goes further into the file.
void read_gradient_file(std::int32_t natoms, EnergyHandler on_energy, AtomHandler on_atom);

}  // namespace gradpack
