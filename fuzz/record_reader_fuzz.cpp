// The record reader of the input channel over arbitrary file bytes: the first bytes pick a
// sequence of skip_record, read_line and read_values steps, the rest is the file.
#include <cstdlib>

#include "failure/io_runtime/channels.h"
#include "fuzz_support.h"
#include "input/record_reader.h"
#include "input/value_scanner.h"

// Drives one reader over a scratch file with four step bytes, then aborts if the run ended with an
// unlisted status or left the channel open. A failing step throws RunEnded to status_of, which
// skips the remaining steps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gradpack;
  fuzz::prepare_harness();
  if (size < 4) return 0;
  const std::uint8_t* steps = data;
  constexpr std::size_t step_count = 4;
  std::string path = fuzz::write_scratch_file(
      "input.txt",
      std::string_view(reinterpret_cast<const char*>(data + step_count), size - step_count));
  int status = fuzz::status_of([&] {
    open_channel(input_channel, path, Disposition::old);
    {
      // The inner block destroys the reader before close_channel runs.
      RecordReader input(input_channel);
      for (std::size_t i = 0; i < step_count; ++i) {
        // Byte 22 gives 22 % 4 = 2, read_values, and 22 / 4 % 8 = 5, so six calls.
        for (int repeat = 0; repeat <= steps[i] / 4 % 8; ++repeat) {
          switch (steps[i] % 4) {
            case 0:
              input.skip_record();
              break;
            case 1: {
              char line[200];
              input.read_line(line, steps[i] % 2 == 0 ? 80 : 200);
              break;
            }
            default: {
              double value = 0.0;
              read_values(input, 1, &value);
              break;
            }
          }
        }
      }
    }
    close_channel(input_channel);
  });
  if (status != 0 && status != 24 && status != 59 && status != 64) std::abort();
  // Checked after failures too, where the throw bypassed the close_channel call above.
  if (channel(input_channel).open) std::abort();
  return 0;
}
