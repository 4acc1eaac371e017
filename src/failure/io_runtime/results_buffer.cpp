#include "failure/io_runtime/results_buffer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "failure/reporting/fail_run.h"
#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/release_hook.h"
#include "failure/reporting/signals_held.h"

namespace gradpack {
namespace {

alignas(64) char pending[output_block_size + output_block_slack];

// The results channel, bound at its open.
std::atomic<const Channel*> bound{nullptr};

// Bytes at the start of `pending` that are whole records. Only the writer
// moves it forward, by one store after the record's bytes are in place.
std::atomic<std::size_t> published{0};

// The account of what the operating system holds: the bytes of `pending`
// already handed over, and where pending[0] stands in a regular results
// file. Changed while the signals are held.
std::atomic<std::size_t> handed{0};
std::atomic<std::uint64_t> block_offset{0};

// Set from just before a reservation is asked for until it is given back:
// a signal answered while the file system reserves finds it set.
std::atomic<bool> reserved{false};

// How long an ending waits, in all, for a device to take the rest of a record.
constexpr long device_wait_ms = 1000;

enum class Waiting {
  allowed,  // the writer: for as long as a pipe, FIFO or device needs
  // An ending: a device gets up to device_wait_ms to take the rest of the
  // record it has begun; a pipe or FIFO is never waited on (a record is below
  // PIPE_BUF, so one never holds part of a record).
  only_for_a_device,
};

std::size_t published_end() {
  std::atomic_signal_fence(std::memory_order_acquire);
  return published.load(std::memory_order_relaxed);
}

// The published records that follow a refused write are lost with it; a
// regular file is cut back to its last whole record.
void drop_after_refusal(const Channel& results) {
  SignalsHeld held;
  std::size_t kept = handed.load(std::memory_order_relaxed);
  if (results.regular_file) {
    while (kept > 0 && pending[kept - 1] != '\n') --kept;
    if (kept < handed.load(std::memory_order_relaxed)) {
      const std::uint64_t file_end = block_offset.load(std::memory_order_relaxed) + kept;
      (void)::ftruncate(results.fd, static_cast<off_t>(file_end));
    }
  }
  handed.store(kept, std::memory_order_relaxed);
  published.store(kept, std::memory_order_relaxed);
}

long milliseconds_since(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Waits for room in a full pipe, FIFO or device. The writer waits with the
// signals open (`open_mask`), so that a request can end the run meanwhile;
// an ending waits only for a device, with what is left of its time. False
// when the wait is over.
bool wait_for_room(const Channel& results, Waiting waiting, const sigset_t* open_mask,
                   timespec& first_wait, bool& waited) {
  pollfd room{results.fd, POLLOUT, 0};
  if (waiting == Waiting::allowed) {
    (void)::ppoll(&room, 1, nullptr, open_mask);
    return true;
  }
  if (!results.device) return false;
  if (!waited) {
    ::clock_gettime(CLOCK_MONOTONIC, &first_wait);
    waited = true;
  }
  const long remaining = device_wait_ms - milliseconds_since(first_wait);
  if (remaining <= 0) return false;
  (void)::poll(&room, 1, static_cast<int>(remaining));
  return true;
}

// Writes the published bytes not yet handed over; a regular file at their
// place, so that writing them again would change nothing. Returns the error
// code of a refused write.
int write_published(const Channel& results, Waiting waiting, const sigset_t* open_mask) {
  const std::size_t end = published_end();
  std::size_t done = handed.load(std::memory_order_relaxed);
  timespec first_wait{};
  bool waited = false;
  int error_code = 0;
  while (done < end) {
    const ssize_t written =
        results.regular_file
            ? ::pwrite(results.fd, pending + done, end - done,
                       static_cast<off_t>(block_offset.load(std::memory_order_relaxed) + done))
            : ::write(results.fd, pending + done, end - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      handed.store(done, std::memory_order_relaxed);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for_room(results, waiting, open_mask, first_wait, waited)) return 0;
      continue;
    }
    error_code = written < 0 ? errno : ENOSPC;
    drop_after_refusal(results);
    break;
  }
  return error_code;
}

// Starts a new block once every published byte has been handed over.
void recycle_block() {
  hand_over_output();
  SignalsHeld held;
  const std::uint64_t next_offset =
      block_offset.load(std::memory_order_relaxed) + handed.load(std::memory_order_relaxed);
  block_offset.store(next_offset, std::memory_order_relaxed);
  handed.store(0, std::memory_order_relaxed);
  published.store(0, std::memory_order_relaxed);
}

}  // namespace

void bind_channel_output(const Channel& results) {
  SignalsHeld held;
  published.store(0, std::memory_order_relaxed);
  handed.store(0, std::memory_order_relaxed);
  block_offset.store(0, std::memory_order_relaxed);
  bound.store(&results, std::memory_order_relaxed);
}

char* output_space(std::size_t bytes) {
  if (published.load(std::memory_order_relaxed) + bytes > output_block_size) recycle_block();
  return pending + published.load(std::memory_order_relaxed);
}

void publish_output(char* end) {
  std::atomic_signal_fence(std::memory_order_release);
  published.store(static_cast<std::size_t>(end - pending), std::memory_order_relaxed);
  const Channel* results = bound.load(std::memory_order_relaxed);
  if (results != nullptr && !results->regular_file) hand_over_output();
}

bool output_by_record() {
  const Channel* results = bound.load(std::memory_order_relaxed);
  return results != nullptr && !results->regular_file;
}

void reserve_output(std::uint64_t bytes) {
  const Channel* results = bound.load(std::memory_order_relaxed);
  if (results == nullptr || !results->regular_file || results->read_only || bytes == 0) return;
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return;
  rlimit size_limit{};
  if (::getrlimit(RLIMIT_FSIZE, &size_limit) != 0) return;
  if (size_limit.rlim_cur != RLIM_INFINITY && bytes > size_limit.rlim_cur) return;
  // A reservation past the free space would fill the file system until it
  // is refused (ext4 keeps what it took until then), and other writers there
  // would meet a full one meanwhile.
  struct statvfs space {};
  if (::fstatvfs(results->fd, &space) == 0 && space.f_frsize > 0 &&
      bytes / space.f_frsize >= space.f_bavail) {
    return;
  }
  reserved.store(true, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (::fallocate(results->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0) {
    // A refusal may keep part of what it reserved: ext4 keeps tens of MiB
    // when it runs out of space.
    release_reserved_output();
    reserved.store(false, std::memory_order_relaxed);
  }
}

void release_reserved_output() {
  if (!reserved.load(std::memory_order_relaxed)) return;
  const Channel* results = bound.load(std::memory_order_relaxed);
  if (results == nullptr) return;
  // Cutting the file to the size it has gives back the blocks past its end
  // on ext4 and tmpfs alike, and touches none of its bytes.
  struct stat status {};
  if (::fstat(results->fd, &status) != 0) return;
  if (::ftruncate(results->fd, status.st_size) == 0)
    reserved.store(false, std::memory_order_relaxed);
}

void hand_over_output() {
  const Channel* results = bound.load(std::memory_order_relaxed);
  if (results == nullptr || published_end() == handed.load(std::memory_order_relaxed)) return;
  if (results->read_only) {
    drop_after_refusal(*results);
    fail_run(failure_number::write_to_readonly, results_channel, results->name());
  }
  int error_code = 0;
  {
    // Held, so that no response comes between a write and the store of its
    // count: a stream cannot take bytes twice, and a regular file gets each
    // byte once (a regular file's records go out a block or a stage at a
    // time, so the two calls are few). Leaving this scope delivers what was
    // held; a SIGPIPE for a reader that has gone away then ends the process
    // before anything is reported.
    SignalsHeld held;
    error_code = write_published(*results, Waiting::allowed, &held.previous());
  }
  if (error_code != 0) {
    fail_run(failure_number::write_error, results_channel, results->name(), error_code);
  }
}

void hand_over_held_records() {
  const Channel* results = bound.load(std::memory_order_relaxed);
  if (results == nullptr || !results->open || !results->regular_file) return;
  hand_over_output();
}

void hand_over_output_quietly() {
  const Channel* results = bound.load(std::memory_order_relaxed);
  if (results == nullptr || !results->open || results->read_only) return;
  SignalsHeld held;
  (void)write_published(*results, Waiting::only_for_a_device, &held.previous());
}

}  // namespace gradpack
