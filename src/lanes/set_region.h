// One set of lane steps, built: included once, by the set's own file,
// src/lanes/sets/NAME.cpp, which the build compiles with GRADPACK_SET
// defined as NAME (the set's entry in the build's list of sets), after
// the file defines GRADPACK_SET_LANES (the header of its lane operations in
// ops/) and, for a set of instructions beyond the common target,
// GRADPACK_SET_TARGET (the target, as in "avx2").
//
// Everything built for the set's target stands inside its namespace,
// gradpack::lanes::NAME, opened and closed below around the target: each
// template that two sets instantiate, and each inline function they define,
// is then a symbol of each set, never one that the linker keeps for both.
// The lane operations and the kernels (kernels/) are therefore written to
// stand inside that namespace and include nothing: what they use from
// elsewhere is included here first, outside it, and is built for the
// common target. No other file opens a target region.
//
// The build defines GRADPACK_SET_EXPONENT_BY_PEXT as 1 for a set its list
// marks pext, 0 for every other: the printed exponent is then taken by one
// pext, which no unmarked set's code holds.

#if !defined(GRADPACK_SET) || !defined(GRADPACK_SET_LANES)
#error "set_region.h builds one set: GRADPACK_SET and GRADPACK_SET_LANES come first"
#endif
#if !defined(GRADPACK_SET_EXPONENT_BY_PEXT)
#error "set_region.h builds one set: the build says whether it takes pext"
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>

#include "lanes/processor_features.h"
#endif

#include "decimal/cell_rules.h"
#include "decimal/exact_powers.h"
#include "decimal/to_binary.h"
#include "decimal/value_cell.h"
#include "lanes/byte_words.h"
#include "lanes/lane_order.h"
#include "lanes/lane_steps.h"
#include "lanes/learned_row.h"
#include "lanes/printed_classes.h"
#include "lanes/printed_shape.h"
#include "lanes/record_shape.h"
#include "lanes/target_region.h"
#include "lanes/written_exponent.h"

#define GRADPACK_SET_TEXT(set) #set
#define GRADPACK_SET_NAME_OF(set) GRADPACK_SET_TEXT(set)
// The set's name as text, for its table.
#define GRADPACK_SET_NAME GRADPACK_SET_NAME_OF(GRADPACK_SET)

// Every lane operation is inlined into the steps that take it, never kept on its own.
#define GRADPACK_LANE_STEP [[gnu::always_inline]] static inline

namespace gradpack::lanes::GRADPACK_SET {

// Whether the set takes a printed exponent by one pext (the choice takes
// such a set only where pext is fast).
inline constexpr bool exponent_by_pext = GRADPACK_SET_EXPONENT_BY_PEXT != 0;

#if defined(GRADPACK_SET_TARGET)
GRADPACK_TARGET_BEGIN(GRADPACK_SET_TARGET)
#endif

// clang-format off
#include GRADPACK_SET_LANES
#include "lanes/kernels/printed_shape_reader.h"
#include "lanes/kernels/row_layout_steps.h"
#include "lanes/kernels/field_scan_steps.h"
#include "lanes/kernels/digit_text.h"
#include "lanes/kernels/record_steps.h"
#include "lanes/kernels/steps_over_lanes.h"
// clang-format on

#if defined(GRADPACK_SET_TARGET)
GRADPACK_TARGET_END
#endif

}  // namespace gradpack::lanes::GRADPACK_SET

#undef GRADPACK_LANE_STEP

namespace gradpack::lanes::GRADPACK_SET {

// The set's table, which the choice takes (lane_choice.cpp): defined by the
// set's file after this include, built for the common target, from
// steps_over<ITS_LANES>(GRADPACK_SET_NAME, a test of the processor).
extern const LaneSteps steps;

}  // namespace gradpack::lanes::GRADPACK_SET
