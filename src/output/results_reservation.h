#pragma once

#include <cstdint>

namespace gradpack {

// Reserves, in a regular results file, the blocks of the complete file that a
// run over `natoms` atoms writes (its second-derivative sections only when
// `second_derivatives`), so that the writes find them allocated. The file's
// size stays what has been written; the blocks past its end are given back
// whenever the results file is closed. Called once, after the results file
// is opened and before its first record.
void reserve_results_file(std::int32_t natoms, bool second_derivatives);

}  // namespace gradpack
