/*
 * Connects the gradient reader to the results writer through two callbacks, so nothing is stored
 * here and records follow the order of the reader's calls.
 */
#include "driver/first_derivative_stage.h"

#include "input/gradient_file_reader.h"
#include "output/results_writer.h"

namespace gradpack {
namespace {

void on_energy(double energy) { write_energy_record(energy); }

void on_atom(std::int32_t /*atom*/, decimal::ValueCell x, decimal::ValueCell y,
             decimal::ValueCell z) {
  write_gradient_record(x, y, z);
}

}  // namespace

void run_first_derivative_stage(std::int32_t natoms) {
  read_gradient_file(natoms, on_energy, on_atom);
}

}  // namespace gradpack
