#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace gradpack::testing {

// A mol.engrad in the usual layout: seven comment lines, the energy, three
// comment lines, one component per line, and a trailing section. The values
// are written with 12 decimals, or with `every_digit` as %.16E, which reads
// back as the same value whatever its magnitude.
std::string engrad_text(double energy, const std::vector<double>& components,
                        bool every_digit = false);

// A mol.hess for a matrix of `order` rows: sections before the "$hessian"
// marker, the order line, blocks of five columns with header lines and row
// lines of a 7-wide index and %19.10E values, and a section after it.
std::string hess_text(int order, const std::function<double(int row, int column)>& element);

// The element values the fixtures use: distinct for every position.
double sample_element(int row, int column);
double sample_component(int index);

// The sample gradient components of `natoms` atoms.
std::vector<double> sample_components(int natoms);

// mol.engrad (and, unless `with_hessian` is false, mol.hess) of the sample
// values for `natoms` atoms, written into `directory`.
void write_sample_inputs(const std::string& directory, int natoms, bool with_hessian = true);

// Runs as the unprivileged user `nobody` when the tests run as root, who may
// write any file regardless of its permission bits. That user must reach the
// program and the run's directory, and the checkout or the temporary
// directory may lie in a folder it cannot enter (a 0700 home, a mktemp -d
// folder): the run then starts a copy, mode 0755, in a temporary directory of
// its own under a place whose every parent the user may search.
class OrdinaryUserRun {
 public:
  OrdinaryUserRun();
  // Why no such run can be made here (the test skips); empty when it can.
  const std::string& unavailable() const { return unavailable_; }
  // Where the run's own temporary directories go.
  const std::string& place() const { return place_; }
  // Makes `options` start the program as that user.
  void apply(RunOptions& options) const;

 private:
  std::string place_;
  std::unique_ptr<TempDir> program_folder_;
  std::string program_;
  std::string unavailable_;
};

// Makes the run load the shared library `library` ahead of every other, by
// LD_PRELOAD (passed to the program itself under an emulator).
void preload_into(RunOptions& options, const std::string& library);

// In a child: no core file (SIGQUIT and SIGABRT end a run by abort).
void without_core_files();

// How long `args` take to run to their end with `options`, in microseconds:
// the span within which tests draw random moments. -1 when the run fails.
long run_time_of(const std::vector<std::string>& args, const RunOptions& options);

// The whole results file of a complete second-derivative run over the sample
// values (`natoms` atoms), or of a first-derivative run when `second` is false.
std::string expected_results(int natoms, bool second);

// A small tmpfs mounted at `where` (made if missing) for the life of the
// object, where mounting is permitted.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& where, const char* options);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool remount_read_only();
  bool mounted() const { return mounted_; }
  // Why it could not be mounted.
  const std::string& reason() const { return reason_; }

 private:
  std::string where_;
  bool mounted_ = false;
  std::string reason_;
};

// Whether `text` is `complete` cut after a whole record (or empty): what an
// ended run may leave in its results file.
bool is_whole_record_prefix(const std::string& text, const std::string& complete);

}  // namespace gradpack::testing
