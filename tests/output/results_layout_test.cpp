// The description of the results layout against the worked examples of the
// file, written out here on their own.
#include "output/results_layout.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace gradpack::results_layout {
namespace {

struct FileCase {
  std::int64_t natoms;
  bool second;
  std::int64_t records;
  std::int64_t bytes;
};

TEST(ResultsLayout, RecordsAndBytesOfWholeFiles) {
  const FileCase cases[] = {
      {2, true, 18, 81 + 17 * 61},        // the two-atom example
      {2, false, 3, 81 + 2 * 61},         // the same, first derivatives only
      {3, true, 30, 81 + 29 * 61},        // 1 + 3 + 2 + 9 + 15
      {1, true, 9, 81 + 8 * 61},          // 1 + 1 + 2 + 3 + 2
      {0, true, 5, 81 + 2 * 61 + 1 + 1},  // two empty records
      {0, false, 1, 81},
      {-3, true, 5, 81 + 2 * 61 + 1 + 1},
  };
  for (const FileCase& c : cases) {
    EXPECT_EQ(record_count(c.natoms, c.second), c.records) << c.natoms << " " << c.second;
    EXPECT_EQ(file_bytes(c.natoms, c.second), c.bytes) << c.natoms << " " << c.second;
  }
}

TEST(ResultsLayout, SectionsOfThreeAtoms) {
  EXPECT_EQ(section_records(Section::energy, 3), 1);
  EXPECT_EQ(section_records(Section::gradient, 3), 3);
  EXPECT_EQ(section_records(Section::polarizability, 3), 2);
  EXPECT_EQ(section_records(Section::dipole_derivatives, 3), 9);
  EXPECT_EQ(section_values(Section::hessian, 3), 45);
  EXPECT_EQ(section_records(Section::hessian, 3), 15);
  EXPECT_EQ(record_bytes(energy_values_per_record), 81u);
  EXPECT_EQ(record_bytes(values_per_record), 61u);
  EXPECT_EQ(record_bytes(0), 1u);
}

}  // namespace
}  // namespace gradpack::results_layout
