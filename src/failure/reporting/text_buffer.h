#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gradpack {

// A fixed area that diagnostics are assembled in. Appending never allocates
// and never fails (text past the capacity is dropped), so it is safe inside a
// signal handler.
class TextBuffer {
 public:
  TextBuffer(char* area, std::size_t capacity) : area_(area), capacity_(capacity) {}

  void append(std::string_view text);
  void append(char c);
  void append_decimal(long long value);
  // `value` as exactly `digits` upper-case hexadecimal digits.
  void append_hex(std::uintptr_t value, int digits);
  // `text` cut to `width` and padded with blanks on the right to `width`.
  void append_left(std::string_view text, std::size_t width);
  // `text` padded with blanks on the left to `width`.
  void append_right(std::string_view text, std::size_t width);

  // Drops what follows the last line feed: a line left unfinished.
  void cut_to_whole_lines();

  std::string_view view() const { return {area_, length_}; }

 private:
  char* area_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

}  // namespace gradpack
