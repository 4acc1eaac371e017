// io_floor: the least any conversion of the same files must do. Run in the
// directory of a converter run, it reads mol.engrad and mol.hess completely
// in 1 MiB blocks and writes BYTES bytes to OUT in 256 KiB blocks, doing nothing
// else with the data.
//
//   io_floor OUT BYTES

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output/results_layout.h"

namespace {

constexpr std::size_t read_block = std::size_t{1} << 20;
// Writes of 1 MiB into a large file fall into a slow state on some virtual
// machines in most runs while writes of 256 KiB do not: the floor would
// swing by a factor of four from run to run with no change of code.
constexpr std::size_t write_block = std::size_t{1} << 18;

[[noreturn]] void die(const char* what, const char* name) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what, name, std::strerror(errno));
  std::exit(2);
}

void read_all(const char* name, std::vector<char>& buf) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("cannot open", name);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      die("cannot read", name);
    }
  }
  ::close(fd);
}

void write_bytes(const char* name, std::uint64_t total, const std::vector<char>& buf) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("cannot create", name);
  while (total > 0) {
    std::size_t want = total < buf.size() ? static_cast<std::size_t>(total) : buf.size();
    std::size_t done = 0;
    while (done < want) {
      ssize_t n = ::write(fd, buf.data() + done, want - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        die("cannot write", name);
      }
      done += static_cast<std::size_t>(n);
    }
    total -= want;
  }
  if (::close(fd) != 0) die("cannot close", name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: io_floor OUT BYTES\n");
    return 2;
  }
  char* end = nullptr;
  errno = 0;
  unsigned long long total = std::strtoull(argv[2], &end, 10);
  if (errno != 0 || end == argv[2] || *end != '\0') {
    std::fprintf(stderr, "io_floor: bad byte count %s\n", argv[2]);
    return 2;
  }

  std::vector<char> buf(read_block);
  read_all("mol.engrad", buf);
  read_all("mol.hess", buf);
  buf.resize(write_block);

  // Output blocks look like results records: three fields and a line feed.
  constexpr std::size_t record = gradpack::results_layout::record_bytes(3);
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = (i % record == record - 1) ? '\n' : ' ';
  write_bytes(argv[1], total, buf);
  return 0;
}
