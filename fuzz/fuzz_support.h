#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gradpack::fuzz {

// Thrown where a failed run would end the process.
struct RunEnded {
  int status;
};

// Moves into a scratch directory for the input files; called once. (Run the
// targets with -close_fd_mask=2 to keep the diagnostics of failed runs quiet.)
void prepare_harness();

// The scratch directory's file `name`, written with `content`.
std::string write_scratch_file(const char* name, std::string_view content);

// Gives back the storage that the runs so far obtained.
void release_run_storage();

// Runs `body`, returning the failure number it ended with, or 0.
template <typename Body>
int status_of(Body body) {
  try {
    body();
  } catch (const RunEnded& ended) {
    return ended.status;
  }
  return 0;
}

}  // namespace gradpack::fuzz
