/*
 * Cuts a channel's bytes into records inside one growing buffer. next_record searches for a line
 * feed and calls fill for more bytes until it finds one or the file ends; begin_, scanned_ and
 * end_ carry the position between calls. Records are views into that buffer, which fill may move
 * or reallocate, so a record must be used before the next one is asked for. Failures leave through
 * fail, which does not return.
 */
#include "input/record_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "failure/io_runtime/channels.h"
#include "failure/reporting/fail_run.h"
#include "failure/reporting/failure_numbers.h"

namespace gradpack {
namespace {

constexpr std::size_t initial_capacity = std::size_t{1} << 18;
constexpr std::size_t largest_read = std::size_t{1} << 20;

}  // namespace

RecordReader::RecordReader(int channel_number) : channel_number_(channel_number) {}

RecordReader::~RecordReader() { std::free(buffer_); }

void RecordReader::fail(FailureNumber number, int error_code) const {
  fail_run(number, channel_number_, channel(channel_number_).name(), error_code);
}

// Reads more bytes after end_, first moving the unfinished record to the
// front and growing the buffer when the record fills it. False at end of file.
bool RecordReader::fill() {
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Also true on the first call, when both are 0 and the buffer is null, so realloc makes the
  // first allocation.
  if (end_ == capacity_) {
    std::size_t grown = capacity_ == 0 ? initial_capacity : capacity_ * 2;
    // If doubling wraps around, grown is not above capacity_, and the run ends as it does for a
    // failed allocation.
    void* larger = grown > capacity_ ? std::realloc(buffer_, grown) : nullptr;
    if (larger == nullptr) fail(failure_number::buffer_out_of_memory);
    buffer_ = static_cast<char*>(larger);
    capacity_ = grown;
  }
  std::size_t room = capacity_ - end_;
  if (room > largest_read) room = largest_read;
  const ssize_t got = read_channel(channel_number_, buffer_ + end_, room);
  if (got < 0) fail(failure_number::read_error, errno);
  end_ += static_cast<std::size_t>(got);
  return got > 0;
}

bool RecordReader::next_record(std::string_view& record) {
  if (ended_) return false;
  const char* line_feed = nullptr;
  for (;;) {
    std::size_t from = begin_ + scanned_;
    line_feed = static_cast<const char*>(
        end_ > from ? std::memchr(buffer_ + from, '\n', end_ - from) : nullptr);
    if (line_feed != nullptr || at_end_of_file_) break;
    // scanned_ counts from begin_, so it stays right when fill moves the record to the front, and
    // the next search covers only the new bytes.
    scanned_ = end_ - begin_;
    if (!fill()) at_end_of_file_ = true;
  }
  std::size_t record_end =
      line_feed != nullptr ? static_cast<std::size_t>(line_feed - buffer_) : end_;
  if (line_feed == nullptr && record_end == begin_) {
    ended_ = true;  // nothing after the last LF
    return false;
  }
  std::size_t length = record_end - begin_;
  const char* start = buffer_ + begin_;
  if (length > 0 && start[length - 1] == '\r') --length;
  begin_ = line_feed != nullptr ? record_end + 1 : record_end;
  scanned_ = 0;
  // Tested after the carriage return is dropped, so 0x1A followed by CR LF ends the file too.
  if (length == 1 && start[0] == '\x1a') {
    ended_ = true;
    return false;
  }
  record = std::string_view(start, length);
  return true;
}

std::string_view RecordReader::take_record() {
  std::string_view record;
  if (!next_record(record)) fail(failure_number::end_of_file);
  return record;
}

void RecordReader::read_line(char* field, std::size_t width) {
  std::string_view record = take_record();
  std::size_t copied = record.size() < width ? record.size() : width;
  std::memcpy(field, record.data(), copied);
  std::memset(field + copied, ' ', width - copied);
}

}  // namespace gradpack
