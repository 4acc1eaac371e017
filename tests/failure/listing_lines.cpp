/*
 * Builds and takes apart the text of a call-stack listing, so that tests can compare it by column.
 * A row holds a 17-character image, 16 hexadecimal digits and a 17-character routine, two blanks
 * apart, so the fields start at 0, 19 and 37. The remaining helpers supply expected column values
 * from the running process itself.
 */
#include "listing_lines.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <regex>

namespace gradpack::testing {
namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// `width` must not be below the text's length: the unsigned difference would wrap.
std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}

}  // namespace

std::string listing_header() {
  return padded("Image", 19) + padded("PC", 18) + padded("Routine", 19) + padded("Line", 12) +
         padded("Source", 19);
}

// A final line feed adds no empty line, but inner ones count: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool is_listing_row(const std::string& line) {
  static const std::regex row("[^ ].{16}  [0-9A-F]{16}  [^ ].{16}     Unknown  Unknown");
  return std::regex_match(line, row);
}

std::string image_column(const std::string& row) { return trimmed(row.substr(0, 17)); }
std::string pc_column(const std::string& row) { return row.substr(19, 16); }
std::string routine_column(const std::string& row) { return trimmed(row.substr(37, 17)); }

std::string listing_address(std::uintptr_t address) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(address));
  return text;
}

std::string loader_name_of_libc_routine(const char* name) {
  // RTLD_NOLOAD yields a handle only if the library is already loaded.
  void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* routine = libc != nullptr ? ::dlsym(libc, name) : nullptr;
  Dl_info info{};
  if (routine == nullptr || ::dladdr(routine, &info) == 0 || info.dli_sname == nullptr) return "";
  // Cut to the routine column's 17 characters.
  return std::string(info.dli_sname).substr(0, 17);
}

std::string program_base_name() {
  std::string path = program_invocation_name;
  // Without a slash, npos + 1 wraps to 0 and keeps the whole name.
  return path.substr(path.rfind('/') + 1);
}

// A dynamically linked program is started through its interpreter, whose
// base the kernel passes on; a static one has none.
bool linked_statically() { return getauxval(AT_BASE) == 0; }

}  // namespace gradpack::testing
