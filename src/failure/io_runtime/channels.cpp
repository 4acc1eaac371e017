#include "failure/io_runtime/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "failure/reporting/fail_run.h"
#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/release_hook.h"
#include "failure/reporting/text_buffer.h"
#include "failure/io_runtime/results_buffer.h"

namespace gradpack {
namespace {

Channel channel_table[2];

Channel& entry(int number) { return channel_table[number == results_channel ? 1 : 0]; }

bool is_permission_refusal(int error_code) {
  return error_code == EACCES || error_code == EPERM || error_code == EROFS;
}

int open_failure_number(int error_code) {
  switch (error_code) {
    case ENOENT: return failure_number::file_not_found;
    case EACCES:
    case EPERM:
    case EROFS: return failure_number::permission_denied;
    case ENXIO: return failure_number::no_such_device;
    case ENOTDIR:
    case ENAMETOOLONG: return failure_number::file_name_error;
    case EMFILE: return failure_number::too_many_open_files;
    default: return failure_number::open_failure;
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

}  // namespace

void open_channel(int number, std::string_view name, Disposition disposition) {
  Channel& slot = entry(number);
  slot = Channel{};
  slot.number = number;
  FullNameOutcome outcome = form_full_name(name, slot.full_name);
  if (outcome != FullNameOutcome::formed) {
    fail_run(failure_number::file_name_error, number, unknown_file_label);
  }
  const char* path = slot.full_name.text;

  int flags = disposition == Disposition::replace ? O_RDWR | O_CREAT : O_RDWR;
  int fd = open_retrying(path, flags, 0666);
  if (fd < 0 && is_permission_refusal(errno)) {
    fd = open_retrying(path, O_RDONLY);
    slot.read_only = true;
  }
  if (fd < 0) {
    int error_code = errno;
    fail_run(open_failure_number(error_code), number, slot.name(), error_code);
  }

  if (disposition == Disposition::replace) {
    if (::access(path, W_OK) != 0 && errno == EACCES) {
      ::close(fd);
      fail_run(failure_number::write_error, number, slot.name());
    }
    // A device or FIFO cannot be truncated and is written without being
    // emptied; a read-only file on a read-only mount is left as it is.
    if (::ftruncate(fd, 0) != 0 && errno != EINVAL) {
      int error_code = errno;
      ::close(fd);
      fail_run(failure_number::write_error, number, slot.name(), error_code);
    }
  }

  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  slot.regular_file = known && S_ISREG(status.st_mode);
  slot.device = known && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode));
  if (number == results_channel && !slot.read_only && known && S_ISFIFO(status.st_mode)) {
    fd = reopen_for_writing(fd, path);
    if (fd < 0) {
      int error_code = errno;
      fail_run(open_failure_number(error_code), number, slot.name(), error_code);
    }
  }
  // A device, pipe or FIFO is written without waiting inside the write, so
  // that a full pipe can be waited on with the signals open.
  if (number == results_channel && !slot.regular_file) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  slot.fd = fd;
  slot.open = true;
  if (number == results_channel) bind_channel_output(slot);
}

void close_channel(int number) {
  Channel& slot = entry(number);
  if (!slot.open) return;
  if (number == results_channel) hand_over_output();
  slot.open = false;
  if (::close(slot.fd) != 0 && errno != EINTR) {
    int error_code = errno;
    fail_run(failure_number::close_error, number, slot.name(), error_code);
  }
}

const Channel& channel(int number) { return entry(number); }

ChannelRelease release_open_channels() {
  hand_over_output_quietly();
  for (Channel& slot : channel_table) {
    if (!slot.open) continue;
    slot.open = false;
    if (::close(slot.fd) != 0 && errno != EINTR) {
      return {.closed_all = false,
              .channel = slot.number,
              .label = slot.name(),
              .error_code = errno};
    }
  }
  return {};
}

}  // namespace gradpack
