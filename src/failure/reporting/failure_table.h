#pragma once

#include <string_view>

#include "failure/reporting/failure_numbers.h"

namespace gradpack {

// The fixed words of one failure number. The message may hold "%d" (the
// channel number) and "%s" (the file label).
struct FailureKind {
  std::string_view severity;
  std::string_view message;
};

// The words of `number`. Async-signal-safe.
FailureKind failure_kind(FailureNumber number);

}  // namespace gradpack
