#pragma once

#include <string_view>

#include "failure/reporting/failure_numbers.h"

namespace gradpack {

// Ends the run for failure `number`: the completed results records are handed
// over, the OS error line (when `error_code` is not 0), the diagnostic line and
// the call-stack listing go to standard error, every open channel is closed and
// the process exits with `number` as its status. `channel` and `label` fill the
// message's "%d" and "%s". The records a regular results file still holds go
// out first, as the writer hands them over: a write refused there ends the run
// with that failure (38 or 47) instead. From then on every later signal is
// ignored but a fault of the program itself. Never inlined, so that the
// listing can begin at the address it returns to, in the routine that
// detected the failure.
[[noreturn, gnu::noinline]] void fail_run(FailureNumber number, int channel = 0,
                                          std::string_view label = {}, int error_code = 0);

}  // namespace gradpack
