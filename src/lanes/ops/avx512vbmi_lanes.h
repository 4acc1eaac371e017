#pragma once

// The lane steps for processors with AVX-512 VBMI and BW (x86-64): those of
// AVX2, with the results records built whole two at a time. Stands inside
// the region of a set of AVX-512 VBMI (set_region.h).

#include "lanes/ops/avx2_lanes.h"
#include "lanes/ops/avx512vbmi_records.h"

struct Avx512VbmiLanes : Avx2Lanes {
  using Records = Avx512VbmiRecords;
};
