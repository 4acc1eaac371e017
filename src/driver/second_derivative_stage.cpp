#include "driver/second_derivative_stage.h"

#include "input/hessian_file_reader.h"
#include "output/results_writer.h"

namespace gradpack {

void run_second_derivative_stage(std::int32_t natoms) {
  write_polar_records();
  write_ddip_records(natoms);
  HessianTriangle hessian = read_hessian_file(natoms);
  write_hessian_records(hessian.elements, hessian.order);
}

}  // namespace gradpack
