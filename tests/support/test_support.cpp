/*
 * Runs the gradpack program for tests and gathers what it leaves behind: output, exit status,
 * resource use, files and terminal contents. A run goes through start_gradpack(), which hands back
 * the child's id and the read ends of two pipes, and then finish_gradpack(), which drains those
 * pipes before it reaps the child. Between the two calls a test can watch the live process through
 * the /proc readers or send it signals. PseudoTerminal stands in for a results terminal, whose
 * terminal side this process must close before reading to the end. The remaining helpers make
 * scratch directories and measure blocks reserved past a file's end.
 */
#include "test_support.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "child_process.h"
#include "output/render_real.h"

namespace gradpack::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

// mkdtemp replaces the X characters in place, so it needs the string's own writable buffer; path_
// takes the name after that succeeds.
TempDir::TempDir(const std::string& parent) {
  std::string pattern = (std::filesystem::path(parent) / "gradpack-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The calls that take this error code report failures in it instead of throwing, since an
  // exception leaving a destructor would end the test program.
  std::error_code ignored;
  // Give back write permission first so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a directory when it is incremented, so restoring the mode here comes
    // just in time for the descent.
    if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  // An empty file sets the fail bit of `text`, not of `in`, and the result is the empty string.
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) {
  struct stat status {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(path.c_str(), &status) == 0;
}

// One record as the program's own render_real() writes it: fields of field_width characters with
// nothing between them, then a newline. No values give a lone newline.
std::string record_of(const std::vector<double>& values) {
  std::string text;
  for (double value : values) {
    char field[field_width];
    render_real(value, field);
    text.append(field, field_width);
  }
  return text + "\n";
}

namespace {

// Inherited entries come first, without those named in extra_env or unset_env, then extra_env is
// appended. With A=1 inherited and A=2 in extra_env, the child gets A=2 alone. A name in both
// lists is therefore still set, to its extra_env value.
std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& extra : options.extra_env) {
      if (extra.substr(0, extra.find('=')) == name) replaced = true;
    }
    for (const std::string& removed : options.unset_env) {
      if (removed == name) replaced = true;
    }
    if (!replaced) env.push_back(text);
  }
  for (const std::string& extra : options.extra_env) env.push_back(extra);
  return env;
}

// Reads `out_fd` and `err_fd` together until both end, so that a run whose
// results go to its standard output never waits on a full pipe. A descriptor
// of -1 is not read.
void read_both(int out_fd, std::string& out, int err_fd, std::string& err) {
  pollfd ends[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&out, &err};
  char chunk[65536];
  while (ends[0].fd >= 0 || ends[1].fd >= 0) {
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A nonzero revents also covers a hangup or error without POLLIN; the read below then
      // returns the end or the error, which finishes this descriptor.
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      const ssize_t got = ::read(ends[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // poll skips negative descriptors, so the other pipe can still be waited for. The
        // descriptor itself stays open for the caller to close.
        ends[i].fd = -1;
        continue;
      }
      texts[i]->append(chunk, static_cast<std::size_t>(got));
    }
  }
}

// A program built for another architecture runs under the emulator the build
// names ("|" between its words), empty for a native build.
std::vector<std::string> emulator_command() {
  std::vector<std::string> words;
  const std::string text = GRADPACK_EMULATOR;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('|', at);
    if (end == std::string::npos) end = text.size();
    // Empty words are dropped: "a||b" gives "a" at 0, nothing at 2 and "b" at 3, after which `at`
    // is 5 and the loop ends.
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The line with which the emulator reports that the program it ran was ended
// by a signal; no such line comes from the program.
void drop_emulator_report(std::string& err) {
  if (!under_emulation() || err.empty() || err.back() != '\n') return;
  // The search starts before the final newline to find the start of the last line: in "a\nb\n" it
  // finds index 1, so the line begins at 2. For a lone "\n" the position wraps around to the end
  // of the string, the line begins at 1, and the empty rest does not match.
  const std::size_t line = err.rfind('\n', err.size() - 2);
  const std::size_t begin = line == std::string::npos ? 0 : line + 1;
  if (std::string_view(err).substr(begin).starts_with("qemu: uncaught target signal ")) {
    err.erase(begin);
  }
}

}  // namespace

bool under_emulation() { return !emulator_command().empty(); }

RunningGradpack start_gradpack(const std::vector<std::string>& args, const RunOptions& options) {
  int err_pipe[2];
  int out_pipe[2];
  if (::pipe(err_pipe) != 0 || ::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  child_process::Launch launch;
  // The emulator's words must precede the program's path, because the first word is what gets
  // executed.
  if (!options.on_host) launch.argv = emulator_command();
  launch.argv.push_back(options.program.empty() ? GRADPACK_BINARY : options.program);
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.environment = child_environment(options);
  launch.directory = options.directory;
  launch.standard_output = out_pipe[1];
  launch.standard_error = err_pipe[1];
  launch.umask = options.umask;
  launch.in_child = options.in_child;
  // The parent's copies of the write ends are closed right after this; while they stayed open,
  // read_both() would wait forever for the end of the pipes. The read ends pass to the caller, and
  // finish_gradpack() closes them.
  const pid_t pid = child_process::start(launch);
  ::close(err_pipe[1]);
  ::close(out_pipe[1]);
  return {pid, err_pipe[0], out_pipe[0]};
}

RunResult finish_gradpack(RunningGradpack& running) {
  RunResult result;
  // Draining comes before waiting: a child blocked on a full pipe would not exit, and the wait
  // below would not return.
  read_both(running.out_fd, result.out, running.err_fd, result.err);
  ::close(running.err_fd);
  if (running.out_fd >= 0) ::close(running.out_fd);
  // Still a zombie here, so its I/O accounting can be read.
  siginfo_t exited{};
  // WNOWAIT leaves the child unreaped, which keeps its /proc entry and its id until reap().
  while (::waitid(P_PID, static_cast<id_t>(running.pid), &exited, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  {
    std::ifstream io("/proc/" + std::to_string(running.pid) + "/io");
    std::string line;
    while (std::getline(io, line)) {
      if (line.rfind("syscw:", 0) == 0) result.write_calls = std::stol(line.substr(6));
      if (line.rfind("syscr:", 0) == 0) result.read_calls = std::stol(line.substr(6));
      if (line.rfind("wchar:", 0) == 0) result.written_bytes = std::stol(line.substr(6));
    }
  }
  const child_process::Ending ending = child_process::reap(running.pid);
  const int status = ending.status;
  result.max_rss_kib = ending.usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    drop_emulator_report(result.err);
  }
  return result;
}

RunResult run_gradpack(const std::vector<std::string>& args, const RunOptions& options) {
  RunningGradpack running = start_gradpack(args, options);
  return finish_gradpack(running);
}

// The field is a hexadecimal mask in which signal n is bit n - 1: SIGINT, 2, shows in a mask of
// 0x2 after a shift by 1. `field` includes the colon, as in "SigCgt:". Nothing is returned when
// the status cannot be read or has no such line.
std::optional<bool> signal_set_shows(pid_t pid, std::string_view field, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field)) continue;
    const unsigned long long set = std::stoull(line.substr(field.size()), nullptr, 16);
    return ((set >> (signal_number - 1)) & 1) != 0;
  }
  return std::nullopt;
}

// Sending a signal before the program has installed its handler would meet the default action, so
// tests can wait here first. It polls 10000 times with a millisecond's sleep, at least about ten
// seconds; an unreadable status counts as not yet catching.
bool wait_until_catching(pid_t pid, int signal_number) {
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (signal_set_shows(pid, "SigCgt:", signal_number).value_or(false)) return true;
    ::usleep(1000);
  }
  return false;
}

// The line starts with the number of the system call in decimal, and `call` is compared as a
// prefix: "1" also matches a line starting with "12", while "1 " does not.
bool sleeps_in_system_call(pid_t pid, std::string_view call) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string line;
  return std::getline(syscall, line) && line.starts_with(call);
}

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The program's name stands in parentheses and may itself hold spaces or parentheses, so the
  // last one marks its end: in "12 (a) b) S 1" the state is S, two characters on.
  const std::size_t after_name = text.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= text.size() ? '?'
                                                                          : text[after_name + 2];
}

// wchar counts the bytes passed to write calls, to pipes and terminals as well as files; -1 means
// it could not be read.
long written_bytes_of(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.rfind("wchar:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Both descriptors are marked close-on-exec so that a started program holds the terminal through
// its own opening of name_. Raw mode is set here, before a program can write, and turns off the
// newline translation that read_to_the_end() otherwise undoes.
PseudoTerminal::PseudoTerminal(bool raw) : raw_(raw) {
  char name[256] = {};
  if (::openpty(&master_, &terminal_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
  name_ = name;
  if (raw) {
    termios modes{};
    ::tcgetattr(terminal_, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(terminal_, TCSANOW, &modes);
  }
}

PseudoTerminal::~PseudoTerminal() {
  close_terminal_side();
  hang_up();
}

// Returns -1, not a count, after hang_up() or when the request fails.
int PseudoTerminal::unread() const {
  int count = -1;
  if (master_ < 0 || ::ioctl(master_, FIONREAD, &count) != 0) return -1;
  return count;
}

// Call close_terminal_side() first: while this process holds that side open, the master sees no
// end and the read blocks once the output is drained.
std::string PseudoTerminal::read_to_the_end() {
  std::string text;
  char chunk[65536];
  // The master reads EIO once no descriptor of the terminal is left open.
  for (;;) {
    const ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  if (raw_) return text;
  std::string written;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Cooked output turns "\n" into "\r\n". Dropping a carriage return just before a newline
    // restores what was written: "a\r\nb\rc" becomes "a\nb\rc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    written += text[i];
  }
  return written;
}

// Closing the master hangs up the terminal: later writes to its other side fail, and a session
// that has it as controlling terminal gets SIGHUP. The -1 makes a second call, as from the
// destructor, do nothing.
void PseudoTerminal::hang_up() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PseudoTerminal::close_terminal_side() {
  if (terminal_ >= 0) ::close(terminal_);
  terminal_ = -1;
}

// Keeps everything up to and including the first severe or error line and drops what follows it.
// Text without such a complete line comes back whole, so a failed comparison shows it.
std::string diagnostic_lines(const std::string& err) {
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) return err;
    std::string_view line(err.data() + at, end - at);
    if (line.starts_with("gradpack: severe (") || line.starts_with("gradpack: error (")) {
      return err.substr(0, end + 1);
    }
    at = end + 1;
  }
  return err;
}

namespace {

// The bytes of the extents that the file system maps for `fd` at or past
// `from`, or -1 where it maps none by extents (tmpfs).
long extent_bytes_from(int fd, long from) {
  constexpr unsigned asked = 32;
  // The kernel writes the extents directly behind the fiemap header, so one aligned buffer holds
  // both, with room for 32 extents per request.
  alignas(fiemap) unsigned char request[sizeof(fiemap) + asked * sizeof(fiemap_extent)];
  long total = 0;
  std::uint64_t start = static_cast<std::uint64_t>(from);
  for (;;) {
    std::memset(request, 0, sizeof request);
    auto& map = *reinterpret_cast<fiemap*>(request);
    map.fm_start = start;
    map.fm_length = FIEMAP_MAX_OFFSET - start;
    map.fm_extent_count = asked;
    if (::ioctl(fd, FS_IOC_FIEMAP, &map) != 0) return -1;
    if (map.fm_mapped_extents == 0) return total;
    for (unsigned i = 0; i < map.fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map.fm_extents[i];
      // An extent that straddles `from` counts from there on: with `from` at 8192, an extent from
      // 4096 to 16384 adds 8192 bytes.
      const std::uint64_t begin =
          std::max<std::uint64_t>(extent.fe_logical, static_cast<std::uint64_t>(from));
      const std::uint64_t end = extent.fe_logical + extent.fe_length;
      if (end > begin) total += static_cast<long>(end - begin);
      // The next request resumes behind the last extent seen, which carries files of more than 32
      // extents through several rounds.
      start = end;
      if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) return total;
    }
  }
}

}  // namespace

long allocated_past_the_end(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || status.st_blksize <= 0) return -1;
  const long block = status.st_blksize;
  // The size rounded up to whole blocks: 5000 bytes in blocks of 4096 need 8192, and exactly 8192
  // stay 8192.
  const long needed = (static_cast<long>(status.st_size) + block - 1) / block * block;
  // Where the file system maps extents, those past the end are what a
  // reservation left: st_blocks also counts the extent tree's own blocks,
  // which a fragmented file needs whatever was reserved.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const long past = extent_bytes_from(fd, needed);
    ::close(fd);
    if (past >= 0) return past;
  }
  // st_blocks counts units of 512 bytes whatever st_blksize says: 24 units are 12288 bytes, which
  // leaves 4096 past a need of 8192.
  return static_cast<long>(status.st_blocks) * 512 - needed;
}

// An empty result means that blocks can be reserved; otherwise the text gives the reason, fit for
// a skip message.
std::string why_no_reservation_in(const std::string& directory) {
  const std::string probe = directory + "/reservation-probe";
  const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot make a probe file in " + directory + ": " + std::strerror(errno);
  // Reserves 4096 bytes for the empty probe while its size stays 0, so the blocks lie past the
  // end.
  const bool reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
  // Saved at once, because close and unlink may overwrite errno before the message is built.
  const int error_code = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return reserved ? ""
                  : "the file system of " + directory +
                        " reserves no blocks past a file's end: " + std::strerror(error_code);
}

// Resolves symbolic links, giving the path that getcwd reports to a process in that directory; a
// path that cannot be resolved is returned unchanged.
std::string working_directory_of(const std::string& directory) {
  char resolved[PATH_MAX];
  if (::realpath(directory.c_str(), resolved) == nullptr) return directory;
  return resolved;
}

}  // namespace gradpack::testing
