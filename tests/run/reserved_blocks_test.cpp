// The blocks reserved for a regular results file: whatever way the run ends
// that runs code, the file holds exactly the records it completed and no
// block past its end, on ext4 and on tmpfs (which answer a reservation and
// its release differently).
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "run_fixtures.h"
#include "test_support.h"

namespace gradpack::testing {
namespace {

struct FileSystem {
  const char* name;
  bool tmpfs;  // a small tmpfs mounted by the test; otherwise the temporary directory's ext4
};

void PrintTo(const FileSystem& c, std::ostream* os) { *os << c.name; }

// Where the results file goes: the run's own directory, or a tmpfs mounted
// inside it. `unavailable` says why neither can be had here.
class ResultsPlace {
 public:
  ResultsPlace(const TempDir& dir, const FileSystem& file_system) {
    if (file_system.tmpfs) {
      small_ = std::make_unique<SmallFileSystem>(dir.file("small"), "size=64m");
      if (!small_->mounted()) {
        unavailable_ = small_->reason();
        return;
      }
      results_ = "small/out.txt";
    } else {
      struct statfs status {};
      if (::statfs(dir.path().c_str(), &status) != 0 ||
          static_cast<unsigned long>(status.f_type) != EXT4_SUPER_MAGIC) {
        unavailable_ = "the temporary directory " + dir.path() + " is not on ext4";
        return;
      }
      results_ = "out.txt";
    }
    const std::string folder = dir.file(results_.substr(0, results_.rfind('/') + 1));
    unavailable_ = why_no_reservation_in(folder);
  }
  const std::string& unavailable() const { return unavailable_; }
  const std::string& results() const { return results_; }

 private:
  std::unique_ptr<SmallFileSystem> small_;
  std::string results_;
  std::string unavailable_;
};

// How the inputs are given.
enum class Inputs { sample, no_gradient_file, bad_hessian_row };

// What the run leaves in the results file.
enum class Kept { complete, nothing, up_to_the_hessian };

struct Ending {
  const char* name;
  int natoms;
  int order;
  Inputs inputs;
  bool earlier_file;  // a results file of the same name, larger than the complete one
  int status;
  Kept kept;
};

// The sample mol.hess with one value in the middle of it, in a row line of
// a block in the middle, given two periods.
std::string hess_with_a_bad_middle_row(int natoms) {
  const int order = 3 * natoms;
  const int middle = order / 2;
  std::string text = hess_text(order, [middle](int row, int column) {
    return row == middle && column == middle ? 777.0 : sample_element(row, column);
  });
  const std::string printed = "7.7700000000E+02";
  text.replace(text.find(printed), printed.size(), "7.7700.00000E+02");
  return text;
}

class ReservedBlocks : public ::testing::TestWithParam<FileSystem> {};

TEST_P(ReservedBlocks, NoneStayPastTheEndOfTheCompletedRecords) {
  const int natoms = 120;  // a complete second-derivative file of about 1.3 MB
  for (const Ending& c : {
           Ending{"complete second-derivative run", natoms, 2, Inputs::sample, false, 0,
                  Kept::complete},
           Ending{"complete first-derivative run", 2000, 1, Inputs::sample, false, 0,
                  Kept::complete},
           Ending{"gradient file missing", natoms, 2, Inputs::no_gradient_file, false, 29,
                  Kept::nothing},
           Ending{"bad row in the middle of the Hessian", natoms, 2, Inputs::bad_hessian_row, false,
                  59, Kept::up_to_the_hessian},
           Ending{"earlier file emptied in place, then complete", natoms, 2, Inputs::sample, true,
                  0, Kept::complete},
           Ending{"earlier file emptied in place, then gradient file missing", natoms, 2,
                  Inputs::no_gradient_file, true, 29, Kept::nothing},
       }) {
    TempDir dir;
    ResultsPlace place(dir, GetParam());
    if (!place.unavailable().empty()) GTEST_SKIP() << place.unavailable();
    const bool second = c.order == 2;
    write_sample_inputs(dir.path(), c.natoms, second);
    if (c.inputs == Inputs::no_gradient_file) ::unlink(dir.file("mol.engrad").c_str());
    if (c.inputs == Inputs::bad_hessian_row) {
      write_file(dir.file("mol.hess"), hess_with_a_bad_middle_row(c.natoms));
    }
    const std::string complete = expected_results(c.natoms, second);
    const std::string results = dir.file(place.results());
    struct stat before {};
    if (c.earlier_file) {
      write_file(results, std::string(2 * complete.size(), 'x'));
      ::stat(results.c_str(), &before);
    }

    RunResult result =
        run_gradpack({place.results(), std::to_string(c.natoms), std::to_string(c.order)},
                     {.directory = dir.path()});
    EXPECT_EQ(result.exit_code, c.status) << c.name << ": " << result.err;
    std::string kept;
    if (c.kept == Kept::complete) kept = complete;
    if (c.kept == Kept::up_to_the_hessian) {
      kept = complete.substr(0, expected_results(c.natoms, false).size() +
                                    (2 + 3 * static_cast<std::size_t>(c.natoms)) * 61);
    }
    EXPECT_EQ(read_file(results), kept) << c.name;
    EXPECT_EQ(allocated_past_the_end(results), 0) << c.name;
    if (c.earlier_file) {
      struct stat after {};
      ::stat(results.c_str(), &after);
      EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachFileSystem, ReservedBlocks,
                         ::testing::Values(FileSystem{"Ext4", false}, FileSystem{"Tmpfs", true}),
                         [](const ::testing::TestParamInfo<FileSystem>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace gradpack::testing
