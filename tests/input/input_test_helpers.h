#pragma once

// Shared by the input tests: real files read on the input channel, bitwise
// comparison of reals, and the diagnostics that failures write.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "failure/io_runtime/channels.h"
#include "input/record_reader.h"
#include "input/value_scanner.h"
#include "lane_sets_test.h"

namespace gradpack::testing {

// Opens `path` on the input channel, runs `body` on its record cursor and
// closes the channel again.
template <typename Body>
void with_input_file(const std::string& path, Body body) {
  open_channel(input_channel, path, Disposition::old);
  {
    RecordReader input(input_channel);
    body(input);
  }
  close_channel(input_channel);
}

inline std::string escape_regex(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (std::string_view(".[]{}()*+?^$|\\").find(c) != std::string_view::npos)
      escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

inline std::string message_of(int number) {
  switch (number) {
    case 24:
      return "end-of-file during read";
    case 39:
      return "error during read";
    case 59:
      return "list-directed I/O syntax error";
    case 64:
      return "input conversion error";
    case 98:
      return "cannot allocate memory for the file buffer - out of memory";
    default:
      return "?";
  }
}

// The diagnostic line of failure `number` on the text-field channel.
inline std::string field_diagnostic(int number) {
  return escape_regex("gradpack: severe (" + std::to_string(number) + "): " + message_of(number) +
                      ", unit -5, file Internal List-Directed Read");
}

// The diagnostic line of failure `number` on the input channel for `path`.
inline std::string channel_diagnostic(int number, const std::string& path) {
  return escape_regex("gradpack: severe (" + std::to_string(number) + "): " + message_of(number) +
                      ", unit 10, file " + path);
}

inline std::string show(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

inline std::string show(std::int32_t value) { return std::to_string(value); }

inline bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline bool same(std::int32_t a, std::int32_t b) { return a == b; }

template <typename T>
void expect_same(const std::vector<T>& want, const std::vector<T>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(same(want[i], got[i]))
        << "target " << i + 1 << ": want " << show(want[i]) << ", got " << show(got[i]);
  }
}

}  // namespace gradpack::testing
