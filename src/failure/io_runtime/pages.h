#pragma once

#include <cstddef>

namespace gradpack {

// `bytes` (a multiple of the page size) of anonymous zero-filled pages, or
// nullptr when the system refuses them. A harness that runs many runs in one
// process links its own definition, which can give them back between runs;
// the product's keeps them to the end of the run.
void* map_pages(std::size_t bytes);

}  // namespace gradpack
