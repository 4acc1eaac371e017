/*
 * Streams an energy and then three components per atom to the caller's handlers, holding one atom
 * at a time. Each component is tried as a fixed-point record first and falls back to the value
 * scanner.
 */
#include "input/gradient_file_reader.h"

#include "failure/io_runtime/channels.h"
#include "input/atom_coordinates.h"
#include "input/fixed_point_record.h"
#include "input/record_reader.h"
#include "input/value_scanner.h"

namespace gradpack {

void read_gradient_file(std::int32_t natoms, EnergyHandler on_energy, AtomHandler on_atom) {
  open_channel(input_channel, gradient_file_name, Disposition::old);
  {
    // The inner scope destroys the reader before the channel it reads is closed.
    RecordReader input(input_channel);
    for (int i = 0; i < 7; ++i) input.skip_record();
    double energy = 0.0;
    read_values(input, 1, &energy);
    on_energy(energy);
    for (int i = 0; i < 3; ++i) input.skip_record();
    // A component that receives no value keeps the previous atom's.
    double component[coordinates_per_atom] = {};
    decimal::ValueCell cells[coordinates_per_atom] = {};
    // Declared outside the loops so the length and period position learned from one record carry
    // over to the next.
    FixedPointRecords fixed_point;
    for (std::int32_t atom = 1; atom <= natoms; ++atom) {
      for (int k = 0; k < coordinates_per_atom; ++k) {
        // A refusal takes nothing, so the scanner below starts on the same record.
        if (!fixed_point.take(input, component[k], cells[k])) {
          read_values(input, 1, &component[k]);
          // A component left as it was renders as its earlier cell did.
          cells[k] = decimal::binary_cell(component[k]);
        }
      }
      static_assert(coordinates_per_atom == 3, "the atom's handler takes x, y and z");
      on_atom(atom, cells[0], cells[1], cells[2]);
    }
  }
  close_channel(input_channel);
}

}  // namespace gradpack
