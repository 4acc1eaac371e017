/*
 * Parses the atom count and derivative order, then drives the stages in sequence over one results
 * channel, opened before space is reserved and closed after the last stage.
 */
#include "driver/run_driver.h"

#include <cstdint>
#include <string_view>

#include "driver/first_derivative_stage.h"
#include "driver/second_derivative_stage.h"
#include "failure/io_runtime/channels.h"
#include "input/arguments.h"
#include "input/value_scanner.h"
#include "output/results_reservation.h"

namespace gradpack {
namespace {

constexpr std::size_t count_field_width = 80;

}  // namespace

int run_gradpack(int argc, char* const* argv) {
  // The results name is taken whole: cutting it would write another file
  // than the caller named.
  const std::string_view OUTNAME = argument(argc, argv, 1);
  // The views parsed below span all 80 bytes, not up to a terminator, so capture_argument must
  // fill each array completely.
  char ARG2[count_field_width];
  char ARG3[count_field_width];
  capture_argument(argc, argv, 2, ARG2, count_field_width);
  capture_argument(argc, argv, 3, ARG3, count_field_width);

  std::int32_t NATOMS = 0;
  std::int32_t NDERIV = 0;
  parse_values(std::string_view(ARG2, count_field_width), 1, &NATOMS);
  parse_values(std::string_view(ARG3, count_field_width), 1, &NDERIV);

  open_channel(results_channel, OUTNAME, Disposition::replace);
  reserve_results_file(NATOMS, NDERIV == 2);
  run_first_derivative_stage(NATOMS);
  // An order of 1 or 3 stops after the gradient records; 2 adds the second-derivative ones.
  if (NDERIV == 2) run_second_derivative_stage(NATOMS);
  close_channel(results_channel);
  return 0;
}

}  // namespace gradpack
