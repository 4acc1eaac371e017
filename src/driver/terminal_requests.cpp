/*
 * Answers a lone help or version request on standard output before a run starts. The result
 * separates three cases: no value means go on with a run, 0 means the answer was written, and 1
 * means it could not be.
 */
#include "driver/terminal_requests.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "driver/version.h"
#include "failure/reporting/write_fully.h"

namespace gradpack {
namespace {

// By the record formula, 2 atoms give 1 + 2 = 3 records, and 3 + 2 + 6 + 2 * 7 / 2 = 18 with order
// 2.
constexpr std::string_view usage_text =
    "Usage: gradpack RESULTS-FILE ATOM-COUNT DERIVATIVE-ORDER\n"
    "       gradpack --help | -h | --version\n"
    "\n"
    "Reads the energy and gradient from mol.engrad and, when DERIVATIVE-ORDER\n"
    "is 2, the Hessian from mol.hess, both in the working directory, and writes\n"
    "them into one results file of 20-character fields.\n"
    "\n"
    "  RESULTS-FILE      the results file, created or emptied in place\n"
    "  ATOM-COUNT        the number of atoms N (parsed first)\n"
    "  DERIVATIVE-ORDER  2 adds the Hessian; any other value: energy and gradient\n"
    "\n"
    "A complete run for N >= 1 atoms writes only RESULTS-FILE, 1 + N records\n"
    "(order 2: 1 + N + 2 + 3N + N(3N+1)/2), and exits with 0. A failure writes a\n"
    "diagnostic and a call-stack listing on standard error and exits with the\n"
    "failure number. The counts are not checked against the files.\n"
    "\n"
    "--help and --version are recognised only as the one argument.\n"
    "The manual: man gradpack once installed; in the sources after a build,\n"
    "man -l build/program/doc/gradpack.1 (or doc/gradpack.1 of any build folder).\n";

// The answer, or the system's reason on standard error and status 1 when the
// answer cannot be written (a closed pipe, a full device).
int answer(std::string_view text) {
  if (write_fully(STDOUT_FILENO, text)) return 0;
  (void)write_fully(STDERR_FILENO, std::string("gradpack: ") + std::strerror(errno) + "\n");
  return 1;
}

}  // namespace

std::optional<int> answer_terminal_request(int argc, char* const* argv) {
  // argc counts the program name, so 2 means one argument and argv[1] exists. With more arguments,
  // "--help" is taken as a results file name.
  if (argc != 2) return std::nullopt;
  const std::string_view request = argv[1];
  if (request == "--help" || request == "-h") return answer(usage_text);
  if (request == "--version") {
    return answer(std::string("gradpack ") + std::string(gradpack_version) + "\n");
  }
  // Any other single word is left to the run as its results name.
  return std::nullopt;
}

}  // namespace gradpack
