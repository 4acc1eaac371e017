#include "failure/io_runtime/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "failure/io_runtime/results_buffer.h"
#include "failure/reporting/fail_run.h"
#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/release_hook.h"
#include "failure/reporting/text_buffer.h"

namespace gradpack {
namespace {

Channel channel_table[2];

Channel& entry(int number) { return channel_table[number == results_channel ? 1 : 0]; }

bool is_permission_refusal(int error_code) {
  return error_code == EACCES || error_code == EPERM || error_code == EROFS;
}

FailureNumber open_failure_number(int error_code) {
  switch (error_code) {
    case ENOENT:
      return failure_number::file_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
      return failure_number::permission_denied;
    case ENXIO:
      return failure_number::no_such_device;
    case ENOTDIR:
    case ENAMETOOLONG:
      return failure_number::file_name_error;
    case EMFILE:
      return failure_number::too_many_open_files;
    default:
      return failure_number::open_failure;
  }
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // A terminal opened by a run that has none never becomes its
    // controlling terminal: a hangup then fails a write instead of killing
    // the run, and a key typed there does not interrupt it.
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens again the file that `fd` has open, whatever its name stands for by
// now; by the name where /proc is not there.
int open_again(int fd, const char* path, int flags) {
  char again[32] = {};
  TextBuffer text(again, sizeof again - 1);
  text.append("/proc/self/fd/");
  text.append_decimal(fd);
  const int reopened = open_retrying(again, flags);
  if (reopened >= 0 || errno != ENOENT) return reopened;
  return open_retrying(path, flags);
}

// A results pipe or FIFO opened for reading and writing would make the run a
// reader of its own output: a reader that goes away would never be noticed,
// and a full pipe would never drain. It is written through a descriptor for
// writing alone. Without a reader yet, the run waits for one, as any writer
// of a FIFO does; the writer held meanwhile keeps a reader that comes from
// seeing the end.
int reopen_for_writing(int fd, const char* path) {
  const int writer = open_again(fd, path, O_WRONLY);  // at once: this run still reads it
  const int error_code = errno;
  ::close(fd);
  if (writer < 0) {
    errno = error_code;
    return writer;
  }
  const int probe = open_again(writer, path, O_WRONLY | O_NONBLOCK);
  if (probe >= 0) {
    ::close(probe);
  } else if (errno == ENXIO) {
    const int waited = open_again(writer, path, O_WRONLY);
    if (waited >= 0) ::close(waited);
  }
  return writer;
}

// Ends the run for an open refused with `error_code`.
[[noreturn]] void fail_open(const Channel& slot, int error_code) {
  fail_run(open_failure_number(error_code), slot.number, slot.name(), error_code);
}

// The entry of `number`, free, with the full name of `name`.
Channel& named_entry(int number, std::string_view name) {
  Channel& slot = entry(number);
  slot = Channel{};
  slot.number = number;
  if (form_full_name(name, slot.full_name) != FullNameOutcome::formed) {
    fail_run(failure_number::file_name_error, number, unknown_file_label);
  }
  return slot;
}

// Opens the named file for reading and writing (`flags` may add O_CREAT),
// or for reading only where the system refuses that for lack of permission.
int open_read_write(Channel& slot, int flags) {
  const char* path = slot.full_name.text;
  int fd = open_retrying(path, O_RDWR | flags, 0666);
  if (fd < 0 && is_permission_refusal(errno)) {
    fd = open_retrying(path, O_RDONLY);
    slot.read_only = true;
  }
  if (fd < 0) fail_open(slot, errno);
  return fd;
}

// What `fd` has open; no type and no size where that is not known.
struct stat file_status(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) status = {};
  return status;
}

// The file type bits of what `fd` has open; none where that is not known.
mode_t file_type(int fd) { return file_status(fd).st_mode & S_IFMT; }

void note_file_type(Channel& slot, mode_t type) {
  slot.regular_file = S_ISREG(type);
  slot.device = S_ISCHR(type) || S_ISBLK(type);
}

// The plain open: an existing file, never created and never written.
void open_existing(Channel& slot) {
  const int fd = open_read_write(slot, 0);
  note_file_type(slot, file_type(fd));
  slot.fd = fd;
  slot.open = true;
}

// Empties the file in place, where it may be written at all.
void empty_in_place(const Channel& slot, int fd, const struct stat& status) {
  if (::access(slot.full_name.text, W_OK) != 0 && errno == EACCES) {
    ::close(fd);
    fail_run(failure_number::write_error, slot.number, slot.name());
  }
  // A regular file that is empty already (most often one just created) is
  // left alone: a file that has been truncated is written back by the file
  // system when it is closed, which would put the flush of every byte the run
  // writes inside the run.
  if (S_ISREG(status.st_mode) && status.st_size == 0) return;
  // A device or FIFO cannot be truncated and is written without being
  // emptied; a read-only file on a read-only mount is left as it is.
  if (::ftruncate(fd, 0) != 0 && errno != EINVAL) {
    int error_code = errno;
    ::close(fd);
    fail_run(failure_number::write_error, slot.number, slot.name(), error_code);
  }
}

// The results channel's open: the file is created, or emptied in place; a
// pipe or FIFO is written through a descriptor for writing alone, and
// anything but a regular file without waiting inside a write, so that a full
// pipe can be waited on with the signals open. The results buffer then writes
// to it.
void open_results(Channel& slot) {
  int fd = open_read_write(slot, O_CREAT);
  const struct stat status = file_status(fd);
  empty_in_place(slot, fd, status);
  const mode_t type = status.st_mode & S_IFMT;
  note_file_type(slot, type);
  if (!slot.read_only && S_ISFIFO(type)) {
    fd = reopen_for_writing(fd, slot.full_name.text);
    if (fd < 0) fail_open(slot, errno);
  }
  if (!slot.regular_file) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  slot.fd = fd;
  slot.open = true;
  slot.holds_results = true;
  bind_channel_output(slot);
}

// Every open, read and close of an input can wait (a FIFO without a writer,
// a slow file system): before each one, the records completed so far reach
// the results file, so that a caller watching it sees them and a SIGKILL
// meanwhile cannot take them. A refused write ends the run here, with its own
// failure, before the input is touched. Records are held only while no input
// is read: inside one output statement.
void hand_over_before_input() { hand_over_output(); }

// Closes the file of an open entry: the error code of a refused close, or 0.
// The results file first gives back the blocks reserved past its end, which
// a close alone would keep; a complete run, a failure and every signal
// response all close it here.
int close_entry(Channel& slot) {
  if (slot.holds_results) release_reserved_output();
  slot.open = false;
  return ::close(slot.fd) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace

void open_channel(int number, std::string_view name, Disposition disposition) {
  if (disposition == Disposition::replace) {
    open_results(named_entry(number, name));
    return;
  }
  hand_over_before_input();
  open_existing(named_entry(number, name));
}

ssize_t read_channel(int number, void* into, std::size_t size) {
  hand_over_before_input();
  ssize_t got;
  do {
    got = ::read(entry(number).fd, into, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

void close_channel(int number) {
  Channel& slot = entry(number);
  if (!slot.open) return;
  // The results file's last records before its own close; before an
  // input's close, which can wait, the records completed so far.
  hand_over_output();
  if (const int error_code = close_entry(slot); error_code != 0) {
    fail_run(failure_number::close_error, number, slot.name(), error_code);
  }
}

const Channel& channel(int number) { return entry(number); }

ChannelRelease release_open_channels() {
  hand_over_output_quietly();
  // Before any close, since a refused one ends the release there.
  release_reserved_output();
  for (Channel& slot : channel_table) {
    if (!slot.open) continue;
    if (const int error_code = close_entry(slot); error_code != 0) {
      return {.closed_all = false,
              .channel = slot.number,
              .label = slot.name(),
              .error_code = error_code};
    }
  }
  return {};
}

}  // namespace gradpack
