// The lane steps of AVX2, with the printed exponent taken by one pext: for
// processors with AVX2 and BMI2 whose pext is fast (the choice asks that).

#define GRADPACK_SET_TARGET "avx2"
#define GRADPACK_SET_LANES "lanes/ops/avx2_lanes.h"
#include "lanes/set_region.h"

namespace gradpack::lanes::GRADPACK_SET {
namespace {

bool runs_here() { return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI2); }

}  // namespace

const LaneSteps steps = steps_over<Avx2Lanes>(GRADPACK_SET_NAME, runs_here);

}  // namespace gradpack::lanes::GRADPACK_SET
