#include <cfenv>

#include "driver/run_driver.h"
#include "driver/terminal_requests.h"
#include "failure/reporting/signal_responses.h"
#include "failure/reporting/signals_held.h"

int main(int argc, char** argv) {
  // Rounding direction, FTZ and DAZ back to their defaults, whoever set them before main.
  std::fesetenv(FE_DFL_ENV);
  // Asked for help or the version, the program answers and touches nothing.
  if (const std::optional<int> status = gradpack::answer_terminal_request(argc, argv)) {
    return *status;
  }
  gradpack::install_signal_responses();
  const int status = gradpack::run_gradpack(argc, argv);
  // The results file is complete and closed: the run has ended with 0.
  gradpack::hold_signals_to_the_end();
  return status;
}
