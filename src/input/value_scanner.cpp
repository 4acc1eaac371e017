// Placeholder scanner: plain numbers only, until the full rules land.
#include "input/value_scanner.h"

#include <charconv>
#include <string>

#include "failure/channels.h"
#include "failure/fail_run.h"
#include "failure/failure_numbers.h"

namespace gradpack {
namespace {

template <typename T>
bool take_number(std::string_view& text, T& target) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::size_t n = 0;
  while (n < text.size() && text[n] != ' ' && text[n] != '\t') ++n;
  std::string token(text.substr(0, n));
  for (char& c : token) if (c == 'D' || c == 'd') c = 'e';
  text.remove_prefix(n);
  if constexpr (std::is_same_v<T, double>) {
    target = std::stod(token);
  } else {
    target = static_cast<T>(std::stoi(token));
  }
  return true;
}

}  // namespace

void read_values(InputChannel& input, int count, double* targets) {
  std::string_view record = input.take_record();
  for (int i = 0; i < count; ++i) {
    while (!take_number(record, targets[i])) record = input.take_record();
  }
}

void read_values(InputChannel& input, int count, std::int32_t* targets) {
  std::string_view record = input.take_record();
  for (int i = 0; i < count; ++i) {
    while (!take_number(record, targets[i])) record = input.take_record();
  }
}

void parse_values(std::string_view field, int count, double* targets) {
  for (int i = 0; i < count; ++i) {
    if (!take_number(field, targets[i])) {
      fail_run(failure_number::end_of_file, text_field_channel, text_field_label);
    }
  }
}

void parse_values(std::string_view field, int count, std::int32_t* targets) {
  for (int i = 0; i < count; ++i) {
    if (!take_number(field, targets[i])) {
      fail_run(failure_number::end_of_file, text_field_channel, text_field_label);
    }
  }
}

bool equals_padded(std::string_view a, std::string_view b) {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.substr(0, b.size()) != b) return false;
  for (char c : a.substr(b.size())) if (c != ' ') return false;
  return true;
}

}  // namespace gradpack
