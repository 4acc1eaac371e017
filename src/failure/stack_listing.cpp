// Placeholder until the unwinder-based listing lands: the header line only.
#include "failure/stack_listing.h"

namespace gradpack {

void prepare_stack_listing() {}

void append_stack_listing(TextBuffer& out, int /*skipped*/) {
  out.append_left("Image", 19);
  out.append_left("PC", 18);
  out.append_left("Routine", 19);
  out.append_left("Line", 12);
  out.append_left("Source", 19);
  out.append('\n');
}

void append_stack_listing_from(TextBuffer& out, std::uintptr_t /*interrupted_pc*/) {
  append_stack_listing(out, 0);
}

}  // namespace gradpack
