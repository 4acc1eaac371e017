#pragma once

namespace gradpack {

// One run: results name, atom count and derivative order from the command
// line; the results file created, the stages run, the file closed. Returns
// the exit status of a complete run; every failure ends the process instead.
int run_gradpack(int argc, char* const* argv);

}  // namespace gradpack
