// The lane steps for x86-64 processors with AVX-512 VBMI and BW: those of
// AVX2, the results records built whole by byte permutes, the printed
// exponent by one pext (BMI2, fast on every processor with VBMI).

#define GRADPACK_SET_TARGET "avx2,avx512f,avx512bw,avx512vbmi"
#define GRADPACK_SET_LANES "lanes/ops/avx512vbmi_lanes.h"
#include "lanes/set_region.h"

namespace gradpack::lanes::GRADPACK_SET {
namespace {

bool runs_here() {
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
         CPU_FEATURE_ACTIVE(AVX512_VBMI) && CPU_FEATURE_ACTIVE(BMI2);
}

}  // namespace

const LaneSteps steps = steps_over<Avx512VbmiLanes>(GRADPACK_SET_NAME, runs_here);

}  // namespace gradpack::lanes::GRADPACK_SET
