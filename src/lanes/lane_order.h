#pragma once

// What the sets of lane steps share whatever their instruction set: the
// orders and tables their byte selections and look-ups take.

#include <cstdint>

namespace gradpack::lanes {

// A lane order for a selection of lanes: the lane to take into each of 16
// lanes, or no_lane for a zero.
struct LaneOrder {
  unsigned char lane[16];
};
inline constexpr unsigned char no_lane = 0x80;

// A look-up of each byte's classes by its high and by its low four bits,
// the two entries combined by "and".
struct NibbleClasses {
  LaneOrder by_high;
  LaneOrder by_low;
};

// The numbers whose digits are the first and the last eight of 16 digit values.
struct EightDigitHalves {
  std::uint64_t first;
  std::uint64_t last;
};

}  // namespace gradpack::lanes
