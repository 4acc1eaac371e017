// The lane steps for x86-64 processors with AVX2: those of SSSE3, the
// bytes' classes checked 32 at a time.

#define GRADPACK_SET_TARGET "avx2"
#define GRADPACK_SET_LANES "lanes/ops/avx2_lanes.h"
#include "lanes/set_region.h"

namespace gradpack::lanes::GRADPACK_SET {
namespace {

bool runs_here() { return CPU_FEATURE_ACTIVE(AVX2); }

}  // namespace

const LaneSteps steps = steps_over<Avx2Lanes>(GRADPACK_SET_NAME, runs_here);

}  // namespace gradpack::lanes::GRADPACK_SET
