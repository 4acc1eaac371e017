#pragma once

#include <cstdint>
#include <string_view>

namespace gradpack {

// What is known of a code address: the base name of the executable or shared
// library that holds it and the name of the exported symbol that covers it,
// each "Unknown" when there is none.
struct CodeOrigin {
  std::string_view image;
  std::string_view routine;
  bool in_program = false;  // the address lies in the executable itself
};

// Records, once at start, the images loaded now: their names, loaded ranges
// and where their dynamic symbol tables lie in memory. Takes the dynamic
// loader's lock, so it is never called from a signal handler.
void snapshot_loaded_images();

// Finds the image and the symbol of `address` by the dynamic loader's own
// matching rule, from the snapshot and the images' symbol tables alone: no
// lock, no allocation. Async-signal-safe once the snapshot is taken.
CodeOrigin find_code_origin(std::uintptr_t address);

}  // namespace gradpack
