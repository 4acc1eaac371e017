/*
 * Checks that array sizes are computed without wrapping and that obtained storage is zeroed,
 * 32-byte aligned and writable. The failing cases end the process, so each runs in a death test's
 * child and is matched by exit code and message.
 */
#include "failure/io_runtime/storage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>

#include "test_support.h"

namespace gradpack {
namespace {

constexpr const char* overflow_line =
    "gradpack: severe \\(179\\): Cannot allocate array - overflow on array size calculation\\.\n";
constexpr const char* memory_line = "gradpack: severe \\(41\\): insufficient virtual memory\n";

TEST(Storage, ByteCountOfTheHessianJustBelowOverflow) {
  // 3 · 506,166,749 rows still fit; one atom more does not.
  EXPECT_EQ(storage_byte_count({1518500249, 1518500249}, 8), 18446744049704496008ull);
  // A negative extent counts as no elements.
  EXPECT_EQ(storage_byte_count({-5}, 8), 0u);
  EXPECT_EQ(storage_byte_count({9 * 1000}, 8), 72000u);
}

// One more per side gives 8 · 1518500250² = 18446744074000500000, past 2^64 by 290948384.
TEST(StorageDeathTest, OverflowingByteCountFailsWith179) {
  EXPECT_EXIT(storage_byte_count({1518500250, 1518500250}, 8), ::testing::ExitedWithCode(179),
              overflow_line);
}

// Lowers the limit of the whole process, so call it only in a death test's child; 1 GiB cannot fit
// in 64 MiB.
void obtain_storage_under_a_small_address_space_limit() {
  rlimit limit{64ull << 20, 64ull << 20};
  ::setrlimit(RLIMIT_AS, &limit);
  obtain_storage(1ull << 30);
}

TEST(StorageDeathTest, UnobtainableStorageFailsWith41) {
  EXPECT_EXIT(obtain_storage(~std::uint64_t{0} - 10), ::testing::ExitedWithCode(41), memory_line);
  if (gradpack::testing::under_emulation()) {
    GTEST_SKIP() << "the limited part: " << testing::emulator_keeps_address_limit;
  }
  EXPECT_EXIT(obtain_storage_under_a_small_address_space_limit(), ::testing::ExitedWithCode(41),
              memory_line);
}

TEST(Storage, ObtainedStorageIsZeroedAndAligned) {
  for (std::uint64_t bytes : {0ull, 1ull, 72ull, 5ull << 20}) {
    auto* area = static_cast<unsigned char*>(obtain_storage(bytes));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(area) % 32, 0u);
    // Even a request for zero bytes must yield one usable byte.
    std::uint64_t checked = bytes == 0 ? 1 : bytes;
    // Steps just under 4096 sample every 4 KiB page at shifting offsets.
    for (std::uint64_t i = 0; i < checked; i += 4093) EXPECT_EQ(area[i], 0) << i;
    EXPECT_EQ(area[checked - 1], 0);
    std::memset(area, 0xAB, checked);  // the whole size is writable
  }
}

}  // namespace
}  // namespace gradpack
