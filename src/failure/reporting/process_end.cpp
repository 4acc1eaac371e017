/*
 * Leaves through _exit, so stdio buffers are not flushed either.
 */
#include "failure/reporting/process_end.h"

#include <unistd.h>

namespace gradpack {

void end_process(int status) { ::_exit(status); }

}  // namespace gradpack
