#pragma once

#include <string_view>

#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/text_buffer.h"

namespace gradpack {

// The one word that begins every line the program writes on standard error.
inline constexpr std::string_view diagnostic_prefix = "gradpack";

// Appends "gradpack: <severity> (<number>): <message>\n", with "%d" filled by
// `channel` and "%s" by `label`. Async-signal-safe.
void append_diagnostic_line(TextBuffer& out, FailureNumber number, int channel,
                            std::string_view label);

}  // namespace gradpack
