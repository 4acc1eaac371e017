#pragma once

#include <optional>

namespace gradpack {

// A person at a terminal may ask what the program is: when the only argument
// is "--help" or "-h" (usage text) or "--version" ("gradpack X.Y.Z"), the
// answer goes to standard output and the exit status is returned; nothing is
// opened or created. Every other command line is a run: no value is returned
// and nothing has been done.
std::optional<int> answer_terminal_request(int argc, char* const* argv);

}  // namespace gradpack
