#include "fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "failure/io_runtime/pages.h"
#include "failure/reporting/process_end.h"

namespace gradpack {
namespace {

struct Mapped {
  void* area = nullptr;
  std::size_t bytes = 0;
};
// A run obtains at most two areas (the dipole derivatives and the Hessian).
Mapped mapped_areas[8];

}  // namespace

void end_process(int status) { throw fuzz::RunEnded{status}; }

void* map_pages(std::size_t bytes) {
  void* area = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  for (Mapped& mapped : mapped_areas) {
    if (mapped.area == nullptr) {
      mapped = {area, bytes};
      return area;
    }
  }
  std::abort();  // more areas than a run obtains: the harness forgot to give them back
}

namespace fuzz {

void release_run_storage() {
  for (Mapped& mapped : mapped_areas) {
    if (mapped.area != nullptr) ::munmap(mapped.area, mapped.bytes);
    mapped = {};
  }
}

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
