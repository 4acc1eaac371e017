#include "input/gradient_file_reader.h"

#include "failure/io_runtime/channels.h"
#include "input/fixed_point_record.h"
#include "input/record_reader.h"
#include "input/value_scanner.h"

namespace gradpack {

void read_gradient_file(std::int32_t natoms, EnergyHandler on_energy, AtomHandler on_atom) {
  open_channel(input_channel, gradient_file_name, Disposition::old);
  {
    RecordReader input(input_channel);
    for (int i = 0; i < 7; ++i) input.skip_record();
    double energy = 0.0;
    read_values(input, 1, &energy);
    on_energy(energy);
    for (int i = 0; i < 3; ++i) input.skip_record();
    // A component that receives no value keeps the previous atom's.
    double component[3] = {0.0, 0.0, 0.0};
    FixedPointRecords fixed_point;
    for (std::int32_t atom = 1; atom <= natoms; ++atom) {
      for (double& value : component) {
        if (!fixed_point.take(input, value)) read_values(input, 1, &value);
      }
      on_atom(atom, component[0], component[1], component[2]);
    }
  }
  close_channel(input_channel);
}

}  // namespace gradpack
