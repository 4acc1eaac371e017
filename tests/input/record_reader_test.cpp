// The record cursor of the input channel on real files: line ends, the CR
// rule, the 0x1A end record, records longer than the buffer, read_line, and
// the failures 24, 39 and 98.

#include "input/record_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "failure/io_runtime/channels.h"
#include "input_test_helpers.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

using namespace std::string_literals;

// Every record of a file holding `content`, in order, up to its end.
std::vector<std::string> records_of(const std::string& content) {
  TempDir dir;
  const std::string path = dir.file("records.txt");
  write_file(path, content);
  std::vector<std::string> records;
  with_input_file(path, [&](RecordReader& input) {
    std::string_view record;
    while (input.next_record(record)) records.emplace_back(record);
  });
  return records;
}

TEST(RecordReader, SplitsFilesIntoRecords) {
  struct Row {
    std::string content;
    std::vector<std::string> records;
  };
  const Row rows[] = {
      {"", {}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a\nbc\n", {"a", "bc"}},
      {"last line without LF", {"last line without LF"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\n", {"a\r"}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"a\r", {"a"}},
      {"a\rb\n", {"a\rb"}},
      {"\ra\n", {"\ra"}},
      {"x\0y\t\n"s, {"x\0y\t"s}},
      {"a\n\x1a\nb\n", {"a"}},
      {"a\n\x1a", {"a"}},
      {"\x1a\r\nb\n", {}},
      {"\x1a\x1a\nb\n", {"\x1a\x1a", "b"}},
      {" \x1a\nb\n", {" \x1a", "b"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(records_of(row.content), row.records) << "file \"" << row.content << "\"";
  }
}

// Records of every length across the block reads, and one of several MB.
TEST(RecordReader, ReadsEveryRecordWholeWhateverItsLength) {
  std::vector<std::string> lines;
  std::string content;
  for (int i = 0; i < 40000; ++i) {
    lines.push_back(std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)));
    if (i == 20000) lines.push_back(std::string(5 * 1024 * 1024 + 3, 'L') + "end");
    if (i == 30000) lines.push_back(std::string(300000, 'M'));
  }
  for (const std::string& line : lines) content += line + (lines.size() % 2 == 0 ? "\n" : "\r\n");
  EXPECT_EQ(records_of(content), lines);
}

TEST(RecordReader, ReadLineCutsAndPads) {
  struct Row {
    std::string content;
    std::size_t width;
    std::vector<std::string> fields;  // one read_line per field
  };
  const Row rows[] = {
      {"$hessian\n", 80, {"$hessian" + std::string(72, ' ')}},
      {"\n", 10, {std::string(10, ' ')}},
      {std::string(300, 'x') + "\nnext\n",
       80,
       {std::string(80, 'x'), "next" + std::string(76, ' ')}},
      {"a\tb\0c\rd\r\n"s, 8, {"a\tb\0c\rd "s}},
      {"12345678\n", 8, {"12345678"}},
  };
  for (const Row& row : rows) {
    TempDir dir;
    const std::string path = dir.file("lines.txt");
    write_file(path, row.content);
    std::vector<std::string> fields;
    with_input_file(path, [&](RecordReader& input) {
      for (std::size_t i = 0; i < row.fields.size(); ++i) {
        std::string field(row.width, '?');
        input.read_line(field.data(), row.width);
        fields.push_back(field);
      }
    });
    EXPECT_EQ(fields, row.fields) << "file \"" << row.content << "\"";
  }
}

// skip_record, read_line and take_record each fail with 24 when the file has
// no further record, the 0x1A record included.
// A record predicted to have a length is taken only when the bytes read
// hold its LF (or CR LF) right after that many bytes; the records after it
// are the same either way.
TEST(RecordReader, PredictedRecordIsTakenOnlyWhereItsLineFeedStands) {
  struct Row {
    std::string content;  // after a first record that fills the buffer
    std::size_t predicted;
    bool taken;
    std::vector<std::string> after;  // the records that follow
  };
  const Row rows[] = {
      {"abcd\nnext\n", 4, true, {"next"}},
      {"abcd\r\nnext\n", 4, true, {"next"}},
      {"abcd\r\r\nnext\n", 4, false, {"abcd\r", "next"}},
      {"abcde\nnext\n", 4, false, {"abcde", "next"}},
      {"abc\nnext\n", 4, false, {"abc", "next"}},
      {"abcd\n\x1a\nnext\n", 4, true, {}},
      {"abcd", 4, false, {"abcd"}},    // no LF read: not known to end there
      {"abcd\n", 4, false, {"abcd"}},  // the last bytes read: left to the ordinary way
      {"abcd\r", 4, false, {"abcd"}},
      {"", 4, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("content \"" + row.content + "\"");
    TempDir dir;
    const std::string path = dir.file("records.txt");
    write_file(path, "first\n" + row.content);
    with_input_file(path, [&](RecordReader& input) {
      std::string_view record;
      ASSERT_TRUE(input.next_record(record));
      const char* predicted = input.predicted_record(row.predicted);
      EXPECT_EQ(predicted != nullptr, row.taken);
      if (predicted != nullptr) {
        EXPECT_EQ(std::string_view(predicted, row.predicted), row.content.substr(0, row.predicted));
        input.take_predicted_record(row.predicted);
      }
      std::vector<std::string> after;
      while (input.next_record(record)) after.emplace_back(record);
      EXPECT_EQ(after, row.after);
    });
  }
}

TEST(RecordReader, NoFurtherRecordFailsWith24) {
  const std::string contents[] = {"", "one\n", "one\n\x1a\nthree\n"};
  for (const std::string& content : contents) {
    TempDir dir;
    const std::string path = dir.file("short.txt");
    write_file(path, content);
    const std::string diagnostic = channel_diagnostic(24, path);
    EXPECT_EXIT(with_input_file(path,
                                [](RecordReader& input) {
                                  input.skip_record();
                                  input.skip_record();
                                }),
                ::testing::ExitedWithCode(24), diagnostic);
    EXPECT_EXIT(with_input_file(path,
                                [](RecordReader& input) {
                                  char field[8];
                                  input.read_line(field, sizeof field);
                                  input.read_line(field, sizeof field);
                                }),
                ::testing::ExitedWithCode(24), diagnostic);
  }
}

// Reading /proc/self/mem from its start is refused by the system (EIO).
TEST(RecordReader, ReadErrorFailsWith39) {
  EXPECT_EXIT(with_input_file("/proc/self/mem", [](RecordReader& input) { input.skip_record(); }),
              ::testing::ExitedWithCode(39),
              "Input/output error\n" + channel_diagnostic(39, "/proc/self/mem"));
}

// A record longer than the memory the process may have: a sparse file of
// 512 MiB without a line feed, read under an address-space limit.
TEST(RecordReader, RecordTooLongForMemoryFailsWith98) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  if (under_emulation()) GTEST_SKIP() << emulator_keeps_address_limit;
  TempDir dir;
  const std::string path = dir.file("huge.txt");
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{512} << 20), 0);
  ::close(fd);
  EXPECT_EXIT(
      {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t{256} << 20;
        ::setrlimit(RLIMIT_AS, &limit);
        with_input_file(path, [](RecordReader& input) { input.skip_record(); });
      },
      ::testing::ExitedWithCode(98), channel_diagnostic(98, path));
#endif
}

}  // namespace
}  // namespace gradpack::testing
