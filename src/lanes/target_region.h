#pragma once

// A region of code built for one instruction set: GRADPACK_TARGET_BEGIN(set)
// and GRADPACK_TARGET_END, used by set_region.h alone, which wraps them in
// the set's own namespace.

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
