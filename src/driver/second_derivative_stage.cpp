#include "driver/second_derivative_stage.h"

#include "input/hessian_file_reader.h"
#include "output/results_writer.h"

namespace gradpack {

void run_second_derivative_stage(std::int32_t natoms) {
  write_polar_records();
  write_ddip_records(natoms);
  const HessianBlocks hessian = read_hessian_file(natoms);
  write_hessian_records(hessian.order(), [&hessian](std::int64_t row, std::int64_t first,
                                                    std::size_t count, decimal::ValueCell* cells) {
    hessian.gather(row, first, count, cells);
  });
}

}  // namespace gradpack
