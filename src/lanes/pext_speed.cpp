// Whether this processor's pext is fast: its family from the C library's
// copy of cpuid leaf 1, the vendor from the processor only where the family
// leaves it open.

#include <cstring>

#include "lanes/lane_steps.h"

#if defined(__x86_64__)
#include <cpuid.h>

#include "lanes/processor_features.h"
#endif

namespace gradpack::lanes {

bool pext_is_fast(unsigned family, bool (*amd_design)()) {
  // Of the processors with BMI2, AMD's of families 15h (Excavator) and 17h
  // (Zen, Zen 2) and Hygon's of 18h run pext in microcode; no other
  // vendor's processors are of families 15h to 18h.
  if (family < 0x15 || family > 0x18) return true;
  return !amd_design();
}

namespace {

#if defined(__x86_64__)
// The family of cpuid leaf 1's EAX: the base family, and the extended
// family added to a base family of 0Fh.
unsigned family_of(unsigned leaf_1_eax) {
  const unsigned base = (leaf_1_eax >> 8) & 0xF;
  return base == 0xF ? base + ((leaf_1_eax >> 20) & 0xFF) : base;
}

bool amd_design_here() {
  unsigned highest = 0;
  unsigned vendor[3] = {};
  __cpuid(0, highest, vendor[0], vendor[2], vendor[1]);  // EBX, EDX, ECX spell the vendor
  return std::memcmp(vendor, "AuthenticAMD", 12) == 0 ||
         std::memcmp(vendor, "HygonGenuine", 12) == 0;
}
#endif

}  // namespace

bool pext_is_fast_here() {
#if defined(__x86_64__)
  if (!CPU_FEATURE_ACTIVE(BMI2)) return false;
  const unsigned leaf_1_eax =
      __x86_get_cpuid_feature_leaf(CPUID_INDEX_1)->cpuid_array[cpuid_register_index_eax];
  return pext_is_fast(family_of(leaf_1_eax), amd_design_here);
#else
  return false;
#endif
}

}  // namespace gradpack::lanes
