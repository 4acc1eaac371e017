#pragma once

// Regions of code built for one instruction set. GRADPACK_TARGET_BEGIN(set)
// and GRADPACK_TARGET_END wrap the lane steps of a set in their header.
//
// The steps over lanes are templates built for the set whose lanes they
// take: a file of one set of lane steps defines GRADPACK_LANES_TARGET (the
// set's name, such as "avx2") before its first include, and each header of
// steps over lanes wraps its templates, and nothing else, in
// GRADPACK_TARGETED_BEGIN and GRADPACK_TARGETED_END, after its own includes.
// So every function they call from other headers keeps the common target:
// an inline function built for a wider set in one file and kept by the
// linker for all of them would run on processors that lack the set. What a
// region holds is a template, or has internal linkage.

#define GRADPACK_PRAGMA_TEXT(text) #text
#define GRADPACK_PRAGMA(text) _Pragma(GRADPACK_PRAGMA_TEXT(text))

#if defined(__clang__)
#define GRADPACK_TARGET_BEGIN(set) \
  GRADPACK_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define GRADPACK_TARGET_END _Pragma("clang attribute pop")
#else
#define GRADPACK_TARGET_BEGIN(set) _Pragma("GCC push_options") GRADPACK_PRAGMA(GCC target(set))
#define GRADPACK_TARGET_END _Pragma("GCC pop_options")
#endif

#if defined(GRADPACK_LANES_TARGET)
#define GRADPACK_TARGETED_BEGIN GRADPACK_TARGET_BEGIN(GRADPACK_LANES_TARGET)
#define GRADPACK_TARGETED_END GRADPACK_TARGET_END
#else
#define GRADPACK_TARGETED_BEGIN
#define GRADPACK_TARGETED_END
#endif
