#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "failure/reporting/process_end.h"

namespace gradpack {

void end_process(int status) { throw fuzz::RunEnded{status}; }

namespace fuzz {

void prepare_harness() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  char pattern[] = "/tmp/gradpack-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) std::abort();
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
