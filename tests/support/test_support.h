#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gradpack::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  // The same under `parent` instead.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// The results record of these values, as the renderer writes them: their
// 20-character fields and a newline.
std::string record_of(const std::vector<double>& values);

struct RunResult {
  bool exited = false;  // false when a signal ended the process
  int exit_code = -1;
  int signal = 0;
  std::string out;
  std::string err;
  long max_rss_kib = 0;     // the finished process's peak resident memory
  long write_calls = -1;    // its write system calls, from /proc before it is reaped
  long read_calls = -1;     // its read system calls, from the same place
  long written_bytes = -1;  // the bytes those calls wrote, from the same place
};

struct RunOptions {
  std::string directory;               // working directory of the run
  std::vector<std::string> extra_env;  // NAME=value entries added or replaced
  std::vector<std::string> unset_env;  // names removed from the environment
  int umask = 022;
  // Runs in the child just before exec (set limits, change user, ...).
  std::function<void()> in_child;
  // The program started; empty: the built gradpack.
  std::string program;
  // `program` is one of this machine's (python3, sed), started without the
  // emulator that runs a gradpack built for another architecture.
  bool on_host = false;
};

// Whether gradpack and these tests are built for another architecture and run
// under user-mode emulation. The emulator, not the kernel, then holds the
// signal dispositions that /proc shows, and it keeps address-space limits
// to itself.
bool under_emulation();

// Why a test of an address-space limit cannot run under an emulator.
inline constexpr const char* emulator_keeps_address_limit =
    "the emulator keeps an address-space limit from the host: it would bind the emulator itself";

// Runs the built gradpack with `args` and waits for it.
RunResult run_gradpack(const std::vector<std::string>& args, const RunOptions& options);

// Starts the built gradpack without waiting; finish_gradpack collects its
// standard output and error (out_fd may have been closed and set to -1) and
// reaps it.
struct RunningGradpack {
  pid_t pid = -1;
  int err_fd = -1;
  int out_fd = -1;
};
RunningGradpack start_gradpack(const std::vector<std::string>& args, const RunOptions& options);
RunResult finish_gradpack(RunningGradpack& running);

// Whether `signal_number` is in the signal set that /proc shows for process
// `pid` under `field` ("SigCgt:", "SigIgn:", "ShdPnd:", ...); nothing when
// its status cannot be read or has no such field.
std::optional<bool> signal_set_shows(pid_t pid, std::string_view field, int signal_number);

// Waits (up to ten seconds) until the process catches `signal_number`, that
// is until its signal responses are installed. False if it never does.
bool wait_until_catching(pid_t pid, int signal_number);

// Whether process `pid` sleeps in a system call whose line in /proc (its
// number, then its first arguments) begins with `call`: "0 " for read(2),
// "1 0x2 " for a write(2) to standard error.
bool sleeps_in_system_call(pid_t pid, std::string_view call);

// What the process's I/O accounting in /proc shows as written so far
// ("wchar"), or -1 when it cannot be read.
long written_bytes_of(pid_t pid);

// The state letter that /proc shows for process `pid` ('T': stopped, 'Z':
// ended and not yet reaped), '?' when it cannot be read.
char process_state(pid_t pid);

// A pseudo-terminal pair, both ends closed at the end of the test. Cooked:
// the line discipline's defaults (a line feed goes out as carriage return
// and line feed); raw: bytes pass unchanged. Nobody reads the master side
// unless the test does, so a writer to the terminal fills it and waits.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(bool raw);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The terminal's file name, for a run to open.
  const std::string& name() const { return name_; }
  // The bytes written to the terminal and not yet read, -1 when unknown.
  int unread() const;
  // Reads everything written to the terminal until every writer has closed
  // it; in cooked mode each carriage return and line feed is given back as
  // the line feed the writer wrote.
  std::string read_to_the_end();
  // Closes the master side: the terminal hangs up.
  void hang_up();
  // Closes the test's own descriptor of the terminal, so that only a run
  // holds it open.
  void close_terminal_side();

 private:
  int master_ = -1;
  int terminal_ = -1;
  bool raw_ = false;
  std::string name_;
};

// The standard error of a failed run up to and including its diagnostic line
// (the line that begins "gradpack: severe" or "gradpack: error").
std::string diagnostic_lines(const std::string& err);

// The bytes of the blocks that `path` has allocated past those its size
// needs (its size rounded up to whole blocks): what a reservation past the
// end left behind (by the extents the file system maps, where it maps
// extents). -1 when the file cannot be examined.
long allocated_past_the_end(const std::string& path);

// Why blocks cannot be reserved past a file's end in `directory` (a file
// system without reservations); empty when they can.
std::string why_no_reservation_in(const std::string& directory);

// `directory` with its links resolved: what getcwd gives a run started there.
std::string working_directory_of(const std::string& directory);

}  // namespace gradpack::testing
