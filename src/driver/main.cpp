#include "driver/run_driver.h"
#include "failure/reporting/signal_responses.h"

int main(int argc, char** argv) {
  gradpack::install_signal_responses();
  return gradpack::run_gradpack(argc, argv);
}
