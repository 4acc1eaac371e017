// whole_program_bench: times complete gradpack runs (derivative order 2)
// against the I/O floor on generated inputs of several sizes.
//
//   whole_program_bench [--sizes 100,1000,3000] [--rounds 5] [--digits17] [--work DIR]
//
// For each atom count N: generate the input pair once, run gradpack once to
// check it (exit 0, nothing on stdout or stderr, the expected output size)
// and learn its output size, then time `rounds` rounds, each one gradpack run
// and one io_floor run (alternating which goes first). Wall time is taken
// around fork/exec and wait4; peak resident memory is the finished child's
// ru_maxrss. The inputs stay in the page cache between runs (they were just
// written), and every run creates its output afresh: the previous output is
// removed before the clock starts. The generated files are removed after
// each size, and the scratch directory at the end.
//
// Exit status: 0 when every run succeeded, 1 when a gradpack or io_floor run
// failed or gave unexpected output, 2 on bad arguments or set-up failures.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "output/results_layout.h"

#ifndef GRADPACK_BIN
#error "GRADPACK_BIN must name the gradpack executable"
#endif
#ifndef IO_FLOOR_BIN
#error "IO_FLOOR_BIN must name the io_floor executable"
#endif
#ifndef GENERATE_INPUTS_BIN
#error "GENERATE_INPUTS_BIN must name the generate_inputs executable"
#endif

namespace {

namespace fs = std::filesystem;

// Polled by main after the runs instead of ending the program in the handler, so that the scratch
// directory is still removed. volatile sig_atomic_t is a type a signal handler may write.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int) { interrupted = 1; }

// Defaults that parse_options overwrites. The sizes are run in the order given, and a size given
// twice is measured twice.
struct Options {
  std::vector<long> sizes{100, 1000, 3000};
  int rounds = 5;
  bool digits17 = false;
  std::string work;  // empty: a fresh directory under /tmp
};

// What run() learned of one child. When started is false the other fields keep their defaults, and
// a status of 0 would read as a clean exit, so started has to be tested first.
struct RunResult {
  bool started = false;
  int status = 0;      // wait status
  double seconds = 0;  // wall time, fork to reaped
  // ru_maxrss as the kernel gives it, which on Linux is in KiB; rss_bytes() turns it into bytes.
  std::int64_t maxrss_kib = 0;
};

// Leaves through exit without running any cleanup. That loses nothing, since it is called only
// while the arguments are parsed, before main creates the scratch directory.
[[noreturn]] void usage(const char* why) {
  std::fprintf(
      stderr,
      "whole_program_bench: %s\n"
      "usage: whole_program_bench [--sizes N,N,...] [--rounds R] [--digits17] [--work DIR]\n",
      why);
  std::exit(2);
}

// Takes plain decimal digits only: an empty string, a sign, a space or any other character gives
// nullopt. The callers apply their own ranges afterwards.
std::optional<long> parse_long(std::string_view s) {
  if (s.empty()) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before the multiplication, so v can never overflow: from 100000000 one more digit
    // gives at most 1000000009, which fits even a 32-bit long.
    if (v > 100000000) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Advances the loop's own i, so the value is consumed here and the next turn starts at the
    // following option.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) usage("missing value after an option");
      return argv[++i];
    };
    if (a == "--sizes") {
      // The list replaces the defaults, and also any earlier --sizes, instead of adding to them.
      o.sizes.clear();
      std::string_view list = value();
      while (!list.empty()) {
        std::size_t comma = list.find(',');
        // With no comma left, the count is npos and substr takes the whole rest. For "100,1000"
        // the first item is "100", four characters are dropped, and "1000" is then the last item.
        // A comma at the end leaves an empty list and simply stops the loop, while an empty item
        // before a comma is refused.
        std::string_view item = list.substr(0, comma);
        auto n = parse_long(item);
        if (!n || *n < 1 || *n > 30000) usage("sizes must be atom counts from 1 to 30000");
        o.sizes.push_back(*n);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
      if (o.sizes.empty()) usage("empty size list");
    } else if (a == "--rounds") {
      auto r = parse_long(value());
      if (!r || *r < 1 || *r > 1000) usage("rounds must be from 1 to 1000");
      o.rounds = static_cast<int>(*r);
    } else if (a == "--digits17") {
      o.digits17 = true;
    } else if (a == "--work") {
      o.work = std::string(value());
    } else {
      usage("unknown argument");
    }
  }
  return o;
}

// Runs `path args…` in `dir`, standard output and error going to the two
// named files there; waits for it and reports wall time and peak memory.
RunResult run(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
              const std::string& out_name, const std::string& err_name) {
  RunResult r;
  gradpack::child_process::Launch launch;
  launch.argv.push_back(path);
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.directory = dir;
  // Both files are opened before the clock starts, so creating them is not timed. O_TRUNC empties
  // what the previous run left, which the check for a silent gradpack run relies on.
  launch.standard_output =
      ::open((dir + "/" + out_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  launch.standard_error =
      ::open((dir + "/" + err_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Closes whichever of the two was opened; a negative descriptor marks one that was not. Every
  // way out of run() from here on passes through it once.
  auto close_outputs = [&launch] {
    if (launch.standard_output >= 0) ::close(launch.standard_output);
    if (launch.standard_error >= 0) ::close(launch.standard_error);
  };
  if (launch.standard_output < 0 || launch.standard_error < 0) {
    std::fprintf(stderr, "whole_program_bench: cannot create %s and %s in %s: %s\n",
                 out_name.c_str(), err_name.c_str(), dir.c_str(), std::strerror(errno));
    // Comes after the message, because close may overwrite the errno that the message prints.
    close_outputs();
    return r;
  }

  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  try {
    pid = gradpack::child_process::start(launch);
  } catch (const std::exception&) {
    std::fprintf(stderr, "whole_program_bench: fork: %s\n", std::strerror(errno));
    close_outputs();
    return r;
  }
  close_outputs();
  // The usage comes with this one child, so its peak memory is not mixed with that of earlier
  // children, as a total over all children would be.
  const gradpack::child_process::Ending ending = gradpack::child_process::reap(pid);
  auto t1 = std::chrono::steady_clock::now();
  if (!ending.reaped) {
    std::fprintf(stderr, "whole_program_bench: wait4: %s\n", std::strerror(errno));
    return r;
  }
  r.started = true;
  r.status = ending.status;
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.maxrss_kib = ending.usage.ru_maxrss;
  return r;
}

// WEXITSTATUS means something only for a child that exited, hence the order of the tests.
bool succeeded(const RunResult& r) {
  return r.started && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

std::string describe(const RunResult& r) {
  if (!r.started) return "could not be started";
  if (WIFEXITED(r.status)) return "exit status " + std::to_string(WEXITSTATUS(r.status));
  if (WIFSIGNALED(r.status)) return "killed by signal " + std::to_string(WTERMSIG(r.status));
  return "ended oddly";
}

// A missing file counts as 0 bytes, just like an empty one, so an output that was never written
// fails the comparison with the expected size instead of throwing.
std::uintmax_t file_size_or_zero(const std::string& p) {
  std::error_code ec;
  auto s = fs::file_size(p, ec);
  return ec ? 0 : s;
}

// Copies at most the first 20 lines to standard error, so a child that writes a lot cannot flood
// the report. A file that cannot be opened shows nothing.
void show_file(const std::string& p, const char* what) {
  std::ifstream in(p);
  std::string line;
  int shown = 0;
  while (shown < 20 && std::getline(in, line)) {
    std::fprintf(stderr, "    %s| %s\n", what, line.c_str());
    ++shown;
  }
}

// A file that is not there is no error, so callers may remove outputs that no run has created yet.
// Other failures are dropped.
void remove_quietly(const std::string& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Bytes of a complete order-2 results file for N atoms.
std::uint64_t expected_output_bytes(std::uint64_t n) {
  return static_cast<std::uint64_t>(
      gradpack::results_layout::file_bytes(static_cast<std::int64_t>(n), true));
}

// Sorts its own copy, leaving the caller's times in round order. The vector must not be empty. For
// an even count it averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t k = v.size();
  return k % 2 ? v[k / 2] : 0.5 * (v[k / 2 - 1] + v[k / 2]);
}

// Figures for one atom count, filled step by step in main's loop. Only a size whose rounds all
// succeeded is printed or kept, so prog and floor then hold one time per round and the medians
// have values to work on.
struct SizeResult {
  long natoms = 0;
  // Three per atom, so 3000 for N = 1000.
  std::uint64_t m = 0;
  std::uint64_t input_bytes = 0;
  std::uint64_t output_bytes = 0;
  double gen_seconds = 0;
  std::vector<double> prog, floor;
  // Largest peak among the timed gradpack runs; the check run does not count.
  std::int64_t maxrss_kib = 0;
  bool ok = false;

  double prog_median() const { return median(prog); }
  double floor_median() const { return median(floor); }
  double ns_per_byte() const { return prog_median() / static_cast<double>(input_bytes) * 1e9; }
  // Size of a full M x M matrix of 8-byte values, the yardstick for memory use. N = 1000 gives
  // 3000 x 3000 x 8 = 72000000 bytes.
  double matrix_bytes() const { return static_cast<double>(m) * static_cast<double>(m) * 8.0; }
  double rss_bytes() const { return static_cast<double>(maxrss_kib) * 1024.0; }
  // A share of the matrix plus a fixed allowance. For N = 1000 that is 39600000 + 33554432 =
  // 73154432 bytes, about 69.8 MiB; for N = 100 the matrix share is only 396000 bytes and the
  // allowance decides. print_size spells the formula out in its text, so the two must change
  // together.
  double memory_target() const { return 0.55 * matrix_bytes() + 32.0 * 1024 * 1024; }
  // Only reported: a missed target does not change the exit status.
  bool memory_met() const { return rss_bytes() <= memory_target(); }
};

constexpr double mib = 1024.0 * 1024.0;

// Needs at least one time in both vectors, since it dereferences the iterators that minmax_element
// returns.
void print_size(const SizeResult& s, int rounds) {
  auto minmax = [](const std::vector<double>& v) {
    return std::minmax_element(v.begin(), v.end());
  };
  auto [pmin, pmax] = minmax(s.prog);
  auto [fmin, fmax] = minmax(s.floor);
  std::printf("N = %ld (M = %llu), %d rounds\n", s.natoms, static_cast<unsigned long long>(s.m),
              rounds);
  std::printf("  input bytes              %llu (%.1f MiB)\n",
              static_cast<unsigned long long>(s.input_bytes),
              static_cast<double>(s.input_bytes) / mib);
  std::printf("  output bytes             %llu (%.1f MiB)\n",
              static_cast<unsigned long long>(s.output_bytes),
              static_cast<double>(s.output_bytes) / mib);
  std::printf("  generation               %.3f s\n", s.gen_seconds);
  std::printf("  gradpack median          %.4f s (min %.4f, max %.4f)\n", s.prog_median(), *pmin,
              *pmax);
  std::printf("  io floor median          %.4f s (min %.4f, max %.4f)\n", s.floor_median(), *fmin,
              *fmax);
  // The second figure compares the fastest run of each program, which may come from different
  // rounds; it is less disturbed by other load than the medians.
  std::printf("  ratio gradpack/floor     %.2f (fastest runs %.2f)\n",
              s.prog_median() / s.floor_median(), *pmin / *fmin);
  std::printf("  gradpack per input byte  %.3f ns/byte\n", s.ns_per_byte());
  std::printf("  gradpack peak RSS        %.1f MiB = %.3f x M^2*8 bytes\n", s.rss_bytes() / mib,
              s.rss_bytes() / s.matrix_bytes());
  std::printf("  memory target            0.55*M^2*8 + 32 MiB = %.1f MiB: %s\n",
              s.memory_target() / mib, s.memory_met() ? "met" : "NOT met");
  // Makes each size's block appear at once even when the output goes to a pipe or file, as the
  // next size may take long.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parse_options(argc, argv);

  // Installed before the scratch directory exists, so an interruption cannot leave it behind by
  // ending the program. Caught signals return to their default action at exec, so the children do
  // not inherit this handler.
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  // A directory of our own, removed at the end.
  std::string base = opt.work.empty() ? std::string("/tmp") : opt.work;
  {
    // The error is not looked at here: if the base directory is missing after this, mkdtemp fails
    // and reports it.
    std::error_code ec;
    fs::create_directories(base, ec);
  }
  std::string templ = base + "/gradpack-whole-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> tbuf(templ.begin(), templ.end());
  tbuf.push_back('\0');
  if (::mkdtemp(tbuf.data()) == nullptr) {
    std::fprintf(stderr, "whole_program_bench: cannot create a directory in %s: %s\n", base.c_str(),
                 std::strerror(errno));
    return 2;
  }
  const std::string dir = tbuf.data();
  // Has to be called before each return from here on, as nothing does it automatically. It removes
  // only the directory made above, not the base directory given with --work.
  auto cleanup = [&] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  };

  const std::string gradpack = GRADPACK_BIN;
  const std::string io_floor = IO_FLOOR_BIN;
  const std::string generator = GENERATE_INPUTS_BIN;

  std::printf("whole-program benchmark: gradpack %s\n", gradpack.c_str());
  std::printf("inputs: %s flavour, scratch directory %s\n",
              opt.digits17 ? "17-digit" : "default (%19.10E Hessian)", dir.c_str());
  std::printf("\n");
  std::fflush(stdout);

  std::vector<SizeResult> results;
  // Counts sizes that failed, not single runs: a size is abandoned at its first failure.
  int failures = 0;

  for (long n : opt.sizes) {
    SizeResult s;
    s.natoms = n;
    s.m = 3 * static_cast<std::uint64_t>(n);

    std::vector<std::string> gen_args;
    if (opt.digits17) gen_args.emplace_back("--digits17");
    // The child starts in the scratch directory, so "." puts the inputs there.
    gen_args.emplace_back(".");
    gen_args.push_back(std::to_string(n));
    RunResult g = run(generator, gen_args, dir, "generate.stdout", "generate.stderr");
    // Tested before the result, because an interrupt from the terminal reaches the child as well,
    // and its death should not be reported as a generator failure.
    if (interrupted) break;
    if (!succeeded(g)) {
      std::fprintf(stderr, "whole_program_bench: generate_inputs for N = %ld: %s\n", n,
                   describe(g).c_str());
      show_file(dir + "/generate.stderr", "stderr");
      cleanup();
      return 2;
    }
    s.gen_seconds = g.seconds;
    s.input_bytes = file_size_or_zero(dir + "/mol.engrad") + file_size_or_zero(dir + "/mol.hess");
    ::sync();  // keep the write-back of the inputs out of the timed runs

    const std::string nstr = std::to_string(n);
    const std::string prog_out = dir + "/out.gradpack";
    const std::string floor_out = dir + "/out.floor";

    // Check run.
    RunResult c =
        run(gradpack, {"out.gradpack", nstr, "2"}, dir, "gradpack.stdout", "gradpack.stderr");
    if (interrupted) break;
    std::uint64_t got = file_size_or_zero(prog_out);
    std::uint64_t want = expected_output_bytes(static_cast<std::uint64_t>(n));
    bool quiet = file_size_or_zero(dir + "/gradpack.stdout") == 0 &&
                 file_size_or_zero(dir + "/gradpack.stderr") == 0;
    // The size must match to the byte, and a successful run that printed anything is a failure
    // too. The rounds below test only the exit status and the size.
    if (!succeeded(c) || got != want || !quiet) {
      std::fprintf(stderr,
                   "whole_program_bench: gradpack failed for N = %ld: %s, output %llu bytes "
                   "(expected %llu)%s\n",
                   n, describe(c).c_str(), static_cast<unsigned long long>(got),
                   static_cast<unsigned long long>(want),
                   quiet ? "" : ", wrote to stdout or stderr");
      show_file(dir + "/gradpack.stdout", "stdout");
      show_file(dir + "/gradpack.stderr", "stderr");
      ++failures;
      remove_quietly(dir + "/mol.engrad");
      remove_quietly(dir + "/mol.hess");
      remove_quietly(prog_out);
      continue;
    }
    s.output_bytes = got;
    // The floor writes exactly as many bytes as gradpack did, which makes the two times
    // comparable.
    const std::string floor_bytes = std::to_string(s.output_bytes);

    bool ok = true;
    for (int round = 0; round < opt.rounds && ok && !interrupted; ++round) {
      for (int k = 0; k < 2 && ok; ++k) {
        // Round 0 runs gradpack first and the floor second, round 1 the other way round, so
        // neither always gains from running after the other.
        bool prog_turn = (k == 0) == (round % 2 == 0);
        if (prog_turn) {
          remove_quietly(prog_out);
          RunResult r =
              run(gradpack, {"out.gradpack", nstr, "2"}, dir, "gradpack.stdout", "gradpack.stderr");
          if (!succeeded(r) || file_size_or_zero(prog_out) != s.output_bytes) {
            std::fprintf(stderr,
                         "whole_program_bench: gradpack failed for N = %ld in round %d: %s\n", n,
                         round + 1, describe(r).c_str());
            show_file(dir + "/gradpack.stderr", "stderr");
            ok = false;
            break;
          }
          s.prog.push_back(r.seconds);
          s.maxrss_kib = std::max(s.maxrss_kib, r.maxrss_kib);
        } else {
          remove_quietly(floor_out);
          RunResult r =
              run(io_floor, {"out.floor", floor_bytes}, dir, "floor.stdout", "floor.stderr");
          if (!succeeded(r)) {
            std::fprintf(stderr, "whole_program_bench: io_floor failed for N = %ld: %s\n", n,
                         describe(r).c_str());
            show_file(dir + "/floor.stderr", "stderr");
            ok = false;
            break;
          }
          s.floor.push_back(r.seconds);
        }
      }
    }
    if (interrupted) break;

    // Done before ok is tested, so a failed size does not leave its large files on disk during the
    // next one.
    remove_quietly(dir + "/mol.engrad");
    remove_quietly(dir + "/mol.hess");
    remove_quietly(prog_out);
    remove_quietly(floor_out);

    // Times already taken for this size are dropped with s, so the summary holds complete sizes
    // only.
    if (!ok) {
      ++failures;
      continue;
    }
    s.ok = true;
    print_size(s, opt.rounds);
    std::printf("\n");
    results.push_back(s);
  }

  // Reached both after the last size and after an interruption, which only breaks out of the loop.
  cleanup();
  if (interrupted) {
    std::fprintf(stderr, "whole_program_bench: interrupted\n");
    // 128 + 2, the shell's convention for SIGINT; a run stopped by SIGTERM returns it too.
    return 130;
  }

  if (!results.empty()) {
    std::printf("%7s %7s %12s %12s %10s %10s %7s %8s %9s %7s %6s\n", "N", "M", "in bytes",
                "out bytes", "gradpack s", "floor s", "ratio", "ns/byte", "RSS MiB", "/M^2*8",
                "target");
    for (const auto& s : results)
      std::printf(
          "%7ld %7llu %12llu %12llu %10.4f %10.4f %7.2f %8.3f %9.1f %7.3f %6s\n", s.natoms,
          static_cast<unsigned long long>(s.m), static_cast<unsigned long long>(s.input_bytes),
          static_cast<unsigned long long>(s.output_bytes), s.prog_median(), s.floor_median(),
          s.prog_median() / s.floor_median(), s.ns_per_byte(), s.rss_bytes() / mib,
          s.rss_bytes() / s.matrix_bytes(), s.memory_met() ? "met" : "NOT");

    // Both point into results, which no longer grows, so they stay valid.
    const SizeResult* at1000 = nullptr;
    const SizeResult* largest = nullptr;
    for (const auto& s : results) {
      if (s.natoms == 1000) at1000 = &s;
      if (largest == nullptr || s.natoms > largest->natoms) largest = &s;
    }
    // Needs N = 1000 and a larger size to have succeeded. A value near 1 means the time grows in
    // proportion to the input; above 1, larger inputs cost more per byte.
    if (at1000 != nullptr && largest != nullptr && largest->natoms > 1000)
      std::printf("\nper-input-byte time, N = %ld over N = 1000: %.3f\n", largest->natoms,
                  largest->ns_per_byte() / at1000->ns_per_byte());

    struct rusage self {};
    ::getrusage(RUSAGE_SELF, &self);
    std::printf(
        "(each child's peak RSS counts the forked copy of this program, %.1f MiB at most)\n",
        static_cast<double>(self.ru_maxrss) / 1024.0);
  }
  // Interruptions and generator failures have already returned 130 and 2.
  return failures == 0 ? 0 : 1;
}
