#pragma once

#include <cstdint>

namespace gradpack {

// Reads the energy and the gradient from mol.engrad and writes the energy
// record and one gradient record per atom, each as soon as it is read; a
// regular results file gets them all in one write at the stage's end (or per
// full block).
void run_first_derivative_stage(std::int32_t natoms);

}  // namespace gradpack
