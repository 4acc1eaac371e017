#include "failure/reporting/process_end.h"

#include <unistd.h>

#ifndef GRADPACK_IN_PROCESS_HARNESS
namespace gradpack {

void end_process(int status) { ::_exit(status); }

}  // namespace gradpack
#endif
