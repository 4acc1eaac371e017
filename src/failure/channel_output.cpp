#include "failure/channel_output.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "failure/channels.h"
#include "failure/fail_run.h"
#include "failure/failure_numbers.h"

namespace gradpack {
namespace {

// Room for one full block plus the largest record being built past it.
alignas(64) char pending[output_block_size + 4096];
// Bytes at the start of `pending` that are whole records. A signal handler
// reads it, so it is published only after the record's bytes are in place.
std::atomic<std::size_t> published{0};
// Where pending[0] goes in a regular results file.
std::uint64_t file_offset = 0;
// Bytes of `pending` already written to a device or FIFO.
std::size_t handed = 0;
// A device or FIFO gets one write per record.
bool streamed = false;

// While a block goes to a regular file the asynchronous signals wait, so that
// a signal response never finds a block half accounted for.
class AsyncSignalsHeld {
 public:
  AsyncSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~AsyncSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AsyncSignalsHeld(const AsyncSignalsHeld&) = delete;
  AsyncSignalsHeld& operator=(const AsyncSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Writes the published block at its place in a regular file. After a refused
// write the file is cut back to the last whole record. Returns the error code.
int write_block_to_regular_file(const Channel& results) {
  AsyncSignalsHeld held;
  std::atomic_signal_fence(std::memory_order_acquire);
  const std::size_t length = published.load(std::memory_order_relaxed);
  std::size_t done = 0;
  int error_code = 0;
  while (done < length) {
    ssize_t written = ::pwrite(results.fd, pending + done, length - done,
                               static_cast<off_t>(file_offset + done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_code = written < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  std::size_t kept = done;
  if (error_code != 0) {
    while (kept > 0 && pending[kept - 1] != '\n') --kept;
    if (kept < done) (void)::ftruncate(results.fd, static_cast<off_t>(file_offset + kept));
  }
  file_offset += kept;
  published.store(0, std::memory_order_relaxed);
  return error_code;
}

// Writes the published record (or what is left of it) to a device or FIFO.
int write_records_to_stream(const Channel& results) {
  std::atomic_signal_fence(std::memory_order_acquire);
  const std::size_t length = published.load(std::memory_order_relaxed);
  int error_code = 0;
  while (handed < length) {
    ssize_t written = ::write(results.fd, pending + handed, length - handed);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_code = written < 0 ? errno : ENOSPC;
      break;
    }
    handed += static_cast<std::size_t>(written);
  }
  handed = 0;
  published.store(0, std::memory_order_relaxed);
  return error_code;
}

int write_published(const Channel& results) {
  return results.regular_file ? write_block_to_regular_file(results)
                              : write_records_to_stream(results);
}

}  // namespace

char* output_space(std::size_t bytes) {
  if (published.load(std::memory_order_relaxed) + bytes > output_block_size) hand_over_output();
  return pending + published.load(std::memory_order_relaxed);
}

void publish_output(char* end) {
  std::atomic_signal_fence(std::memory_order_release);
  published.store(static_cast<std::size_t>(end - pending), std::memory_order_relaxed);
  if (streamed) hand_over_output();
}

void hand_over_output() {
  if (published.load(std::memory_order_relaxed) == 0) return;
  const Channel& results = channel(results_channel);
  if (results.read_only) {
    published.store(0, std::memory_order_relaxed);
    fail_run(failure_number::write_to_readonly, results_channel, results.name());
  }
  int error_code = write_published(results);
  if (error_code != 0) {
    fail_run(failure_number::write_error, results_channel, results.name(), error_code);
  }
}

void hand_over_output_quietly() {
  const Channel& results = channel(results_channel);
  if (!results.open || results.read_only) return;
  if (published.load(std::memory_order_relaxed) == 0) return;
  (void)write_published(results);
}

void reset_channel_output() {
  published.store(0, std::memory_order_relaxed);
  file_offset = 0;
  handed = 0;
  streamed = !channel(results_channel).regular_file;
}

}  // namespace gradpack
