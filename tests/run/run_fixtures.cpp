/*
 * Builds sample input files from fixed formulas, computes from the same formulas the results text
 * a complete run should give, and prepares the conditions under which runs are started. The input
 * writers and the expected text share the element and component functions, so a change to one of
 * those moves both sides together. Helpers that affect a child process work through the run
 * options or as a hook called in the child, leaving the test process as it was. Places and mounts
 * that cannot be had are reported as text rather than thrown.
 */
#include "run_fixtures.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "output/results_layout.h"
#include "test_support.h"

namespace gradpack::testing {

std::string engrad_text(double energy, const std::vector<double>& components, bool every_digit) {
  char line[64];
  std::string text = "#\n# atom count\n#\n   2\n#\n# total energy\n#\n";
  if (every_digit) {
    // One digit before the point and sixteen after it give seventeen significant digits, enough to
    // identify any double. Twelve decimals would turn 1e-13 into zero.
    std::snprintf(line, sizeof line, "%25.16E\n", energy);
  } else {
    std::snprintf(line, sizeof line, "%20.12f\n", energy);
  }
  text += line;
  text += "#\n# gradient\n#\n";
  for (double component : components) {
    if (every_digit) {
      std::snprintf(line, sizeof line, "%25.16E\n", component);
    } else {
      std::snprintf(line, sizeof line, "%21.12f\n", component);
    }
    text += line;
  }
  text += "#\n# coordinates\n#\n   8   0.0   0.0   0.0\n";
  return text;
}

namespace {

// What "%19.10E" writes, at a fraction of printf's cost: both give the exact
// value's digits rounded to nearest, ties to even, and two exponent digits at
// least; here in upper case and right-aligned.
void append_printed(std::string& text, double value) {
  // The longest finite value, such as -1.2345678901e-308, takes 18 characters. No terminating null
  // is written, so the length comes from the returned pointer.
  char digits[32];
  const std::to_chars_result written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 10);
  const auto length = static_cast<std::size_t>(written.ptr - digits);
  for (char* c = digits; c != written.ptr; ++c) {
    if (*c == 'e') *c = 'E';
  }
  // 0.010100123 becomes 1.0100123000E-02, 16 characters, and gets three spaces in front.
  if (length < 19) text.append(19 - length, ' ');
  text.append(digits, length);
}

}  // namespace

std::string hess_text(int order, const std::function<double(int, int)>& element) {
  std::string text = "\n$job\n   frequencies\n\n$hessian_units\n   atomic\n\n$hessian\n";
  text += std::to_string(order) + "\n";
  char cell[64];
  // An order of 6 gives a block of columns 1 to 5 and a block with column 6 alone, each running
  // over all six rows. With order 0 no block is written.
  for (int first = 1; first <= order; first += 5) {
    int last = first + 4 < order ? first + 4 : order;
    text += "       ";
    for (int column = first; column <= last; ++column) {
      // Printed labels count from 0, while `element` is called with positions that count from 1.
      std::snprintf(cell, sizeof cell, "%19d", column - 1);
      text += cell;
    }
    text += "\n";
    for (int row = 1; row <= order; ++row) {
      std::snprintf(cell, sizeof cell, "%7d", row - 1);
      text += cell;
      for (int column = first; column <= last; ++column) append_printed(text, element(row, column));
      text += "\n";
    }
  }
  text += "\n$frequencies\n   0.0\n$end\n";
  return text;
}

double sample_element(int row, int column) {
  // Parsed back from %19.10E, so keep 11 significant digits.
  double magnitude = row * 0.01 + column * 0.0001 + 0.000000123;
  // Element (2,1) is -0.020100123 but (1,2) is -0.010200123: the matrix is deliberately not
  // symmetric in its values, so results taken from the wrong triangle differ from the expected
  // text.
  return (row + column) % 2 == 0 ? magnitude : -magnitude;
}

double sample_component(int index) {
  // Index 0 gives 0.001000000123 and index 1 gives -0.002000000123, which the twelve decimals of
  // the gradient lines hold in full.
  return (index % 2 == 0 ? 1 : -1) * (0.001 * (index + 1) + 0.000000000123);
}

std::vector<double> sample_components(int natoms) {
  std::vector<double> components;
  for (int i = 0; i < 3 * natoms; ++i) components.push_back(sample_component(i));
  return components;
}

void write_sample_inputs(const std::string& directory, int natoms, bool with_hessian) {
  write_file(directory + "/mol.engrad", engrad_text(-76.5, sample_components(natoms)));
  if (with_hessian) {
    write_file(directory + "/mol.hess", hess_text(natoms > 0 ? 3 * natoms : 0, sample_element));
  }
}

namespace {

void become_ordinary_user() {
  constexpr gid_t nobody = 65534;
  // The group has to change first, since a process that has given up root may no longer change it.
  // `_exit` keeps the forked child from running the parent's exit handlers.
  if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(125);
}

// Why other users may not reach `directory`: the first folder on the way
// from the root that they may not search; empty when there is none.
std::string why_others_cannot_reach(const std::filesystem::path& directory) {
  std::error_code failed;
  std::filesystem::path at = std::filesystem::canonical(directory, failed);
  if (failed) return failed.message();
  // The climb starts at the resolved directory itself, so the deepest closed folder is the one
  // reported, and the root is tested before the loop ends.
  for (;; at = at.parent_path()) {
    struct stat status {};
    if (::stat(at.c_str(), &status) != 0) return at.string() + ": " + std::strerror(errno);
    if ((status.st_mode & S_IXOTH) == 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777u);
      return at.string() + " has mode " + mode + ", not searchable by others";
    }
    if (at == at.root_path()) return "";
  }
}

// Whether `nobody` may execute `program` (search rights, mode and a mount
// without noexec), asked of the system in a child that has become that user.
bool ordinary_user_can_run(const std::string& program) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // `access` judges by the real user id, which `setuid` called as root changes along with the
    // effective one.
    become_ordinary_user();
    ::_exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

OrdinaryUserRun::OrdinaryUserRun() {
  place_ = std::filesystem::temp_directory_path().string();
  // Without root no user is switched, and the built program serves.
  if (::geteuid() != 0) return;
  std::vector<std::string> places = {place_};
  for (const char* fallback : {"/tmp", "/var/tmp", "/dev/shm"}) {
    // Keeps a temporary directory that is already /tmp from being tried, and reported, twice.
    if (std::find(places.begin(), places.end(), fallback) == places.end())
      places.push_back(fallback);
  }
  std::string refusals;
  for (const std::string& place : places) {
    std::string unreachable = why_others_cannot_reach(place);
    if (!unreachable.empty()) {
      refusals += "; " + place + ": " + unreachable;
      continue;
    }
    std::unique_ptr<TempDir> folder;
    try {
      folder = std::make_unique<TempDir>(place);
    } catch (const std::runtime_error& refused) {
      refusals += "; " + place + ": " + refused.what();
      continue;
    }
    const std::string copy = folder->file("gradpack");
    std::error_code failed;
    std::filesystem::copy_file(GRADPACK_BINARY, copy, failed);
    if (failed || ::chmod(folder->path().c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
      refusals += "; " + place + ": no copy of the program (" +
                  (failed ? failed.message() : std::string(std::strerror(errno))) + ")";
      continue;
    }
    // Mode bits alone do not show a noexec mount, so the finished copy is probed where it lies.
    if (!ordinary_user_can_run(copy)) {
      refusals += "; " + place + ": the user nobody may not run the copy there";
      continue;
    }
    place_ = place;
    // The member keeps the folder object alive as long as this one, because `program_` names a
    // file inside it.
    program_folder_ = std::move(folder);
    program_ = copy;
    return;
  }
  unavailable_ = "no place where the user nobody may run the program" + refusals;
}

// Check `unavailable()` first: after a failed search `program_` is empty. Any `in_child` hook set
// earlier is replaced.
void OrdinaryUserRun::apply(RunOptions& options) const {
  if (::geteuid() != 0) return;
  options.program = program_;
  options.in_child = become_ordinary_user;
}

std::string expected_results(int natoms, bool second) {
  using results_layout::per_record;
  using results_layout::Section;
  std::string text;
  // One statement of `values`, grouped as the layout groups `section`.
  auto write = [&text](Section section, const std::vector<double>& values) {
    // An empty list still gives one line: with no atoms the Hessian section is a bare newline.
    if (values.empty()) text += "\n";
    for (std::size_t at = 0; at < values.size(); at += per_record(section)) {
      const std::size_t end = std::min(values.size(), at + per_record(section));
      text += record_of(std::vector<double>(values.begin() + at, values.begin() + end));
    }
  };
  std::vector<double> energy(results_layout::energy_values_per_record, 0.0);
  energy[0] = -76.5;
  write(Section::energy, energy);
  const std::vector<double> components = sample_components(natoms);
  // Each atom is a statement of its own, so no record mixes components of two atoms.
  for (std::size_t at = 0; at < components.size(); at += 3) {
    write(Section::gradient, {components[at], components[at + 1], components[at + 2]});
  }
  if (!second) return text;
  write(Section::polarizability, std::vector<double>(results_layout::polarizability_values, 0.0));
  write(Section::dipole_derivatives,
        std::vector<double>(results_layout::dipole_derivative_values(natoms), 0.0));
  std::vector<double> stream;
  const int order = 3 * std::max(natoms, 0);
  // Lower triangle, row by row: one atom gives order 3 and six values, (1,1), (2,1), (2,2), (3,1),
  // (3,2), (3,3).
  for (int row = 1; row <= order; ++row) {
    for (int column = 1; column <= row; ++column) stream.push_back(sample_element(row, column));
  }
  write(Section::hessian, stream);
  return text;
}

void preload_into(RunOptions& options, const std::string& library) {
  options.extra_env.push_back((under_emulation() ? "QEMU_SET_ENV=LD_PRELOAD=" : "LD_PRELOAD=") +
                              library);
#ifdef GRADPACK_SANITIZED
  // The sanitizer runtime refuses to start after another preloaded library.
  options.extra_env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
}

void without_core_files() {
  // Both the soft and the hard limit are zero, and they stay in force across exec.
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
}

// The time includes starting the process. Callers must rule out -1 before drawing a moment modulo
// the result plus one, which would be zero.
long run_time_of(const std::vector<std::string>& args, const RunOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  if (run_gradpack(args, options).exit_code != 0) return -1;
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count());
}

SmallFileSystem::SmallFileSystem(const std::string& where, const char* options) : where_(where) {
  ::mkdir(where.c_str(), 0755);
  // A failed mount does not throw; callers look at `mounted()` first. An existing directory is
  // fine, so the result of `mkdir` is not looked at.
  mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
  if (!mounted_) reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
  // A detached unmount succeeds even while files there are still open.
  if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::remount_read_only() {
  return ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// For a complete text of "a\nb\n", "a\n" passes and "a" fails for its missing newline. A repeated
// record, as in "a\na\n", fails the comparison.
bool is_whole_record_prefix(const std::string& text, const std::string& complete) {
  return (text.empty() || text.back() == '\n') && text.size() <= complete.size() &&
         complete.compare(0, text.size(), text) == 0;
}

}  // namespace gradpack::testing
