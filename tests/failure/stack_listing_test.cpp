// The call-stack listing: its layout after a real failure, where it begins,
// and the routine names it takes from the loaded images.
#include "failure/reporting/stack_listing.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "failure/reporting/fail_run.h"
#include "failure/reporting/failure_numbers.h"
#include "failure/reporting/stack_listing_origins.h"
#include "listing_lines.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

TEST(StackListing, FollowsTheDiagnosticOfAFailedRun) {
  TempDir dir;
  RunResult result = run_gradpack({"out.txt", "1", "1"}, {.directory = dir.path()});
  ASSERT_EQ(result.exit_code, 29) << result.err;
  const std::string diagnostic = diagnostic_lines(result.err);
  ASSERT_TRUE(result.err.ends_with("\n"));
  std::vector<std::string> lines = lines_of(result.err.substr(diagnostic.size()));
  ASSERT_GE(lines.size(), 2u) << result.err;
  EXPECT_EQ(listing_header().size(), 87u);
  EXPECT_EQ(lines[0], listing_header());

  bool libc_entry_named = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& row = lines[i];
    EXPECT_TRUE(is_listing_row(row)) << '[' << row << ']';
    if (linked_statically()) {
      // The C library's start routine is the program's too.
      EXPECT_EQ(image_column(row), "gradpack") << row;
    }
    if (image_column(row) == "gradpack") {
      EXPECT_EQ(routine_column(row), "Unknown") << row;
    }
    if (image_column(row) == "libc.so.6" && routine_column(row) == "__libc_start_main") {
      libc_entry_named = true;
    }
  }
  // The failure is detected in the program; the C library's exported start
  // routine lies further out and is named when the library is a shared one.
  EXPECT_EQ(image_column(lines[1]), "gradpack") << result.err;
  EXPECT_EQ(libc_entry_named, !linked_statically()) << result.err;
  EXPECT_GE(lines.size(), 3u) << result.err;
}

// A detecting routine and its caller, whose return address is known: the
// first call records where the detector returns to, the second one fails.
volatile bool failing = false;
volatile int calls_returned = 0;
std::uintptr_t return_into_caller = 0;

[[gnu::noinline]] void detect_failure() {
  if (!failing) {
    return_into_caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    return;
  }
  fail_run(failure_number::insufficient_memory);
}

[[gnu::noinline]] void call_detector() {
  detect_failure();
  calls_returned = calls_returned + 1;  // keeps the call a call, not a jump
}

// Standard error whose listing begins with the detector's frame, then its
// caller's: nothing of fail_run or of the listing comes before them.
class BeginsAtTheDetector : public ::testing::MatcherInterface<const std::string&> {
 public:
  BeginsAtTheDetector(std::string program, std::string caller_pc)
      : program_(std::move(program)), caller_pc_(std::move(caller_pc)) {}
  bool MatchAndExplain(const std::string& err, ::testing::MatchResultListener*) const override {
    std::vector<std::string> lines = lines_of(err);
    return lines.size() >= 4 && lines[0] == "gradpack: severe (41): insufficient virtual memory" &&
           lines[1] == listing_header() && is_listing_row(lines[2]) &&
           image_column(lines[2]) == program_.substr(0, 17) && pc_column(lines[3]) == caller_pc_;
  }
  void DescribeTo(std::ostream* os) const override {
    *os << "the 41 diagnostic, the listing header, a row in " << program_ << " and then a row at "
        << caller_pc_;
  }

 private:
  std::string program_;
  std::string caller_pc_;
};

TEST(StackListingDeathTest, BeginsAtTheFrameThatDetectedTheFailure) {
  prepare_stack_listing();
  failing = false;
  call_detector();
  ASSERT_NE(return_into_caller, 0u);
  EXPECT_EXIT(
      {
        failing = true;
        call_detector();
      },
      ::testing::ExitedWithCode(41),
      ::testing::Matcher<const std::string&>(::testing::MakeMatcher(
          new BeginsAtTheDetector(program_base_name(), listing_address(return_into_caller)))));
}

// Sampled code addresses of the executable segments of one image: every
// 97th byte and the last, and with `past_the_end` the byte after each too.
void sample_segments_of(const dl_phdr_info* info, bool past_the_end,
                        std::vector<std::uintptr_t>& addresses) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
    const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    const std::uintptr_t end = begin + header.p_memsz;
    for (std::uintptr_t address = begin; address < end; address += 97) addresses.push_back(address);
    addresses.push_back(end - 1);
    if (past_the_end) addresses.push_back(end);
  }
}

// Sampled code addresses of every loaded image, and addresses around some
// routines of the C library.
int sample_executable_segments(dl_phdr_info* info, std::size_t, void* data) {
  sample_segments_of(info, true, *static_cast<std::vector<std::uintptr_t>*>(data));
  return 0;
}

std::string loader_base_name(const char* path) {
  if (path == nullptr) return "Unknown";
  std::string text = path;
  text = text.substr(text.rfind('/') + 1);
  return text.empty() ? "Unknown" : text;
}

TEST(StackListing, RoutineNamesAgreeWithTheLoader) {
  if (linked_statically()) GTEST_SKIP() << "linked statically: there is no loader to agree with";
  prepare_stack_listing();
  std::vector<std::uintptr_t> addresses;
  dl_iterate_phdr(sample_executable_segments, &addresses);
  void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(libc, nullptr);
  for (const char* name : {"write", "read", "malloc", "abort", "sigaction", "qsort", "strtod"}) {
    void* routine = ::dlsym(libc, name);
    Dl_info info{};
    void* entry = nullptr;
    ASSERT_NE(::dladdr1(routine, &info, &entry, RTLD_DL_SYMENT), 0) << name;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    ASSERT_NE(symbol, nullptr) << name;
    const auto start = reinterpret_cast<std::uintptr_t>(routine);
    for (std::uintptr_t offset : {std::uintptr_t{0}, std::uintptr_t{1}, symbol->st_size / 2,
                                  symbol->st_size - 1, symbol->st_size}) {
      addresses.push_back(start + offset);
    }
    addresses.push_back(start - 1);
  }
  int on_the_stack = 0;
  auto on_the_heap = std::make_unique<int>(0);
  addresses.push_back(reinterpret_cast<std::uintptr_t>(&on_the_stack));
  addresses.push_back(reinterpret_cast<std::uintptr_t>(on_the_heap.get()));
  addresses.push_back(0);

  int named = 0;
  int disagreements = 0;
  std::string report;
  for (std::uintptr_t address : addresses) {
    Dl_info info{};
    const bool found = ::dladdr(reinterpret_cast<void*>(address), &info) != 0;
    const std::string image = found ? loader_base_name(info.dli_fname) : "Unknown";
    const std::string routine = found && info.dli_sname != nullptr ? info.dli_sname : "Unknown";
    const CodeOrigin origin = find_code_origin(address);
    if (origin.image != image || origin.routine != routine) {
      if (++disagreements <= 10) {
        report += listing_address(address) + ": loader " + image + " " + routine + ", look-up " +
                  std::string(origin.image) + " " + std::string(origin.routine) + "\n";
      }
    }
    if (routine != "Unknown") ++named;
  }
  EXPECT_EQ(disagreements, 0) << report;
  EXPECT_GT(named, 1000) << "of " << addresses.size() << " addresses";

  const CodeOrigin own = find_code_origin(reinterpret_cast<std::uintptr_t>(&detect_failure));
  EXPECT_TRUE(own.in_program);
  EXPECT_EQ(own.image, program_base_name());
  EXPECT_FALSE(
      find_code_origin(reinterpret_cast<std::uintptr_t>(::dlsym(libc, "write"))).in_program);
}

// Code addresses within the program's own executable segments (the byte
// after a segment may lie in a gap that belongs to no image).
int sample_program_segments(dl_phdr_info* info, std::size_t, void* data) {
  if (info->dlpi_phdr != reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR))) return 0;
  sample_segments_of(info, false, *static_cast<std::vector<std::uintptr_t>*>(data));
  return 0;
}

// Linked statically, the C library is part of the program: its routines lie
// in the program's image, and nothing in the program carries a name at run
// time, so no address of it gets one.
TEST(StackListing, StaticProgramHoldsTheCLibraryAndNamesNothing) {
  if (!linked_statically()) GTEST_SKIP() << "linked with shared libraries: see the loader test";
  prepare_stack_listing();
  std::vector<std::uintptr_t> addresses;
  dl_iterate_phdr(sample_program_segments, &addresses);
  ASSERT_GT(addresses.size(), 1000u);
  for (auto routine :
       {reinterpret_cast<std::uintptr_t>(&::write), reinterpret_cast<std::uintptr_t>(&::read),
        reinterpret_cast<std::uintptr_t>(&::malloc), reinterpret_cast<std::uintptr_t>(&::abort),
        reinterpret_cast<std::uintptr_t>(&::qsort),
        reinterpret_cast<std::uintptr_t>(&detect_failure)}) {
    addresses.push_back(routine);
  }
  int disagreements = 0;
  std::string report;
  for (std::uintptr_t address : addresses) {
    const CodeOrigin origin = find_code_origin(address);
    if (!origin.in_program || origin.image != program_base_name() || origin.routine != "Unknown") {
      if (++disagreements <= 10) {
        report += listing_address(address) + ": " + std::string(origin.image) + " " +
                  std::string(origin.routine) + "\n";
      }
    }
  }
  EXPECT_EQ(disagreements, 0) << report;

  int on_the_stack = 0;
  auto on_the_heap = std::make_unique<int>(0);
  for (auto outside : {reinterpret_cast<std::uintptr_t>(&on_the_stack),
                       reinterpret_cast<std::uintptr_t>(on_the_heap.get()), std::uintptr_t{0}}) {
    const CodeOrigin origin = find_code_origin(outside);
    EXPECT_FALSE(origin.in_program) << listing_address(outside);
    EXPECT_EQ(origin.image, "Unknown") << listing_address(outside);
    EXPECT_EQ(origin.routine, "Unknown") << listing_address(outside);
  }
}

}  // namespace
}  // namespace gradpack::testing
