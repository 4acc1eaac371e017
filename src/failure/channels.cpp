/*
 * Keeps a two-entry table of open files and turns refused system calls into numbered failures that
 * end the run. Opening the results channel resets the pending output, and closing it hands that
 * output over first. The quiet close serves a run that is already failing, so it reports through
 * its arguments instead of calling fail_run.
 */
#include "failure/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "failure/channel_output.h"
#include "failure/fail_run.h"
#include "failure/failure_numbers.h"

namespace gradpack {
namespace {

Channel channel_table[2];

// Every number except results_channel maps to entry 0, so two such numbers would share one entry.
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

// A signal can interrupt an open that waits, such as one on a FIFO, so EINTR means try again.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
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
  // Only a permission refusal is retried for reading; a missing file, for instance, keeps its own
  // error. Records for a results file opened this way are refused when they are handed over.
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
  slot.regular_file = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  slot.fd = fd;
  slot.open = true;
  // Must follow the setting of regular_file, from which the reset decides between block and
  // per-record writing.
  if (number == results_channel) reset_channel_output();
}

void close_channel(int number) {
  Channel& slot = entry(number);
  if (!slot.open) return;
  if (number == results_channel) hand_over_output();
  // Cleared before close(), so that ending the run on a refused close does not close the
  // descriptor again.
  slot.open = false;
  if (::close(slot.fd) != 0 && errno != EINTR) {
    int error_code = errno;
    fail_run(failure_number::close_error, number, slot.name(), error_code);
  }
}

const Channel& channel(int number) { return entry(number); }

bool close_all_channels_quietly(int& failed_channel, int& error_code) {
  hand_over_output_quietly();
  for (Channel& slot : channel_table) {
    if (!slot.open) continue;
    // Cleared first, so a second call, even from a signal arriving here, skips this descriptor.
    slot.open = false;
    if (::close(slot.fd) != 0 && errno != EINTR) {
      failed_channel = slot.number;
      error_code = errno;
      return false;
    }
  }
  return true;
}

}  // namespace gradpack
