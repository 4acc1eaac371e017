/*
 * Ends through _exit, which is async-signal-safe, so signal responses can call it.
 */
#include <unistd.h>

#include "failure/reporting/process_end.h"

namespace gradpack {

void end_process(int status) { ::_exit(status); }

}  // namespace gradpack
