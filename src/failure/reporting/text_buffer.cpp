/*
 * Assembles text in the caller's area; every append ends in the single-character one, whose bounds
 * check alone keeps the length within the capacity.
 */
#include "failure/reporting/text_buffer.h"

namespace gradpack {

void TextBuffer::append(std::string_view text) {
  for (char c : text) append(c);
}

void TextBuffer::append(char c) {
  if (length_ < capacity_) area_[length_++] = c;
}

// Text with no line feed at all is dropped entirely.
void TextBuffer::cut_to_whole_lines() {
  while (length_ > 0 && area_[length_ - 1] != '\n') --length_;
}

void TextBuffer::append_decimal(long long value) {
  char digits[24];
  int count = 0;
  // Work on the negative side so that the smallest value needs no special case.
  long long rest = value < 0 ? value : -value;
  do {
    // The remainder is zero or negative here: -42 % 10 is -2, giving '2'. Digits come out last
    // first, hence the reversed copy below.
    digits[count++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) append('-');
  while (count > 0) append(digits[--count]);
}

void TextBuffer::append_hex(std::uintptr_t value, int digits) {
  // Higher digits are lost: 0x1A2 in two digits gives A2.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    append("0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
}

void TextBuffer::append_left(std::string_view text, std::size_t width) {
  if (text.size() > width) text = text.substr(0, width);
  append(text);
  for (std::size_t i = text.size(); i < width; ++i) append(' ');
}

void TextBuffer::append_right(std::string_view text, std::size_t width) {
  // Longer text is not cut, unlike in append_left.
  for (std::size_t i = text.size(); i < width; ++i) append(' ');
  append(text);
}

}  // namespace gradpack
