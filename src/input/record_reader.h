#pragma once

#include <cstddef>
#include <string_view>

#include "failure/reporting/failure_numbers.h"

namespace gradpack {

// The record reader: the record cursor of a file open on a channel. The file is read in large
// blocks; a record is a line without its LF (and without one CR before it).
// Records are taken strictly in order; a record of the single byte 0x1A ends
// the file.
class RecordReader {
 public:
  explicit RecordReader(int channel_number);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The next record, valid until the next call; false at the end of the file.
  // A read error ends the run with 39, a record too long for memory with 98.
  bool next_record(std::string_view& record);

  // The next record; the end of the file ends the run with 24.
  std::string_view take_record();

  void skip_record() { (void)take_record(); }

  // The next record's bytes when the record is predicted to be `length`
  // bytes long and the buffer already holds them and the LF (or CR LF) right
  // after them; nullptr otherwise. Nothing is taken: the caller checks that
  // no LF stands among those bytes, and then takes the record with
  // take_predicted_record(length).
  const char* predicted_record(std::size_t length) const {
    if (ended_ || end_ - begin_ < length + 2) return nullptr;
    const char* const start = buffer_ + begin_;
    const char after = start[length];
    return after == '\n' || (after == '\r' && start[length + 1] == '\n') ? start : nullptr;
  }

  void take_predicted_record(std::size_t length) {
    begin_ += length + (buffer_[begin_ + length] == '\r' ? 2 : 1);
    scanned_ = 0;
  }

  // The next record's first `width` bytes, padded with blanks.
  void read_line(char* field, std::size_t width);

  // Ends the run with `number` on this channel and its file.
  [[noreturn]] void fail(FailureNumber number, int error_code = 0) const;

 private:
  bool fill();

  int channel_number_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;    // start of the first record not yet taken
  std::size_t scanned_ = 0;  // bytes from begin_ known to hold no LF
  std::size_t end_ = 0;      // end of the bytes read
  bool at_end_of_file_ = false;
  bool ended_ = false;  // end of file met, or the 0x1A record
};

}  // namespace gradpack
