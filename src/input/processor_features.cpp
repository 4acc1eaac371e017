#include "input/processor_features.h"

#if defined(__x86_64__)

// The C library's header is written for C, whose _Bool clang's C++ lacks.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif

namespace gradpack::scan {

bool processor_has_ssse3() { return CPU_FEATURE_ACTIVE(SSSE3); }
bool processor_has_avx2() { return CPU_FEATURE_ACTIVE(AVX2); }
bool processor_has_avx512vbmi() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
         CPU_FEATURE_ACTIVE(AVX512_VBMI);
}

}  // namespace gradpack::scan

#endif
