#pragma once

#include <cstdint>

namespace gradpack {

// Writes the polarizability and dipole-derivative zero records, reads the
// Hessian from mol.hess and writes its lower triangle; every record written
// is handed over before mol.hess is opened and at the stage's end. Run only
// when the derivative order is 2.
void run_second_derivative_stage(std::int32_t natoms);

}  // namespace gradpack
