/*
 * Builds an absolute path from a name by trimming it, replacing a leading "~/" with HOME and
 * putting the working directory before a relative result. The parts stay views until their total
 * length is checked, so a refused name leaves the output untouched.
 */
#include "failure/io_runtime/full_name.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace gradpack {
namespace {

std::string_view trimmed(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  return name;
}

// The working directory, or "./" when it cannot be had in five attempts.
std::string_view working_directory(char* area, std::size_t capacity) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (::getcwd(area, capacity) != nullptr) return area;
  }
  return "./";
}

}  // namespace

FullNameOutcome form_full_name(std::string_view name, FullName& out) {
  name = trimmed(name);
  if (name.empty()) return FullNameOutcome::blank;

  // Static because head views it until the copy below; calls therefore share this buffer and must
  // not overlap.
  static char directory[max_full_name_length + 2];
  std::string_view home;
  if (name.size() >= 2 && name[0] == '~' && name[1] == '/') {
    const char* value = std::getenv("HOME");
    if (value != nullptr) home = value;
    name.remove_prefix(1);
  }
  // The name with HOME in place of "~" is relative unless it begins with
  // "/", whatever HOME holds.
  std::string_view head;
  std::string_view separator;
  // With HOME "/home/u", "~/a" becomes "/home/u/a". With HOME unset or empty, "/a" remains and
  // counts as absolute.
  if ((home.empty() ? name.front() : home.front()) != '/') {
    head = working_directory(directory, sizeof directory);
    if (head.empty() || head.back() != '/') separator = "/";
  }
  std::size_t length = head.size() + separator.size() + home.size() + name.size();
  if (length > max_full_name_length) return FullNameOutcome::too_long;
  char* cursor = out.text;
  for (std::string_view part : {head, separator, home, name}) {
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (part.empty()) continue;
    std::memcpy(cursor, part.data(), part.size());
    cursor += part.size();
  }
  *cursor = '\0';
  out.length = length;
  return FullNameOutcome::formed;
}

}  // namespace gradpack
