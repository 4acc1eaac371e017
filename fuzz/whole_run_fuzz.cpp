// Both readers and stages end to end on arbitrary input pairs. The first two
// bytes give the atom count (-1 to 6) and the derivative order (0 to 3); the
// rest is mol.engrad, then a line "====" and mol.hess.
#include <cstdlib>
#include <string>

#include "driver/run_driver.h"
#include "failure/io_runtime/channels.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gradpack;
  fuzz::prepare_harness();
  if (size < 2) return 0;
  std::string natoms = std::to_string(data[0] % 8 - 1);
  std::string nderiv = std::to_string(data[1] % 4);
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t split = rest.find("\n====\n");
  fuzz::write_scratch_file("mol.engrad", rest.substr(0, split));
  fuzz::write_scratch_file(
      "mol.hess", split == std::string_view::npos ? std::string_view() : rest.substr(split + 6));
  char program[] = "gradpack";
  char results[] = "out.txt";
  char* argv[] = {program, results, natoms.data(), nderiv.data(), nullptr};
  int status = fuzz::status_of([&] { run_gradpack(4, argv); });
  fuzz::release_run_storage();
  if (status != 0 && status != 24 && status != 59 && status != 64) std::abort();
  if (channel(input_channel).open || channel(results_channel).open) std::abort();
  return 0;
}
