#pragma once

#include <string_view>

namespace gradpack {

// The fixed words of one failure number. The message may hold "%d" (the
// channel number) and "%s" (the file label).
struct FailureKind {
  int number;
  std::string_view severity;
  std::string_view message;
};

// The kind of a failure number; an unknown number gets a generic "severe" text.
const FailureKind& failure_kind(int number);

}  // namespace gradpack
