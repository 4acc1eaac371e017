#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "failure/reporting/process_end.h"

namespace gradpack {

void end_process(int status) { throw fuzz::RunEnded{status}; }

namespace fuzz {

namespace {

std::string scratch_directory;

// libFuzzer ends a run that found nothing with exit(), so the scratch
// directory goes with the process; after a finding it is left for a look.
void remove_scratch_directory() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_directory, ignored);
}

}  // namespace

void prepare_harness() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  std::string pattern = (std::filesystem::temp_directory_path() / "gradpack-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
  scratch_directory = pattern;
  std::atexit(remove_scratch_directory);
}

std::string write_scratch_file(const char* name, std::string_view content) {
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr) std::abort();
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
  return name;
}

}  // namespace fuzz
}  // namespace gradpack
