// Placeholder until the signal responses land.
#include "failure/signal_responses.h"

#include "failure/stack_listing.h"

namespace gradpack {

void install_signal_responses() { prepare_stack_listing(); }

}  // namespace gradpack
