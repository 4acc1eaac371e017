#pragma once

// The x86-64 instruction sets the lane steps may take, as the C library
// found them at start, with the system's support for their registers: no
// question to the processor of our own (each costs a virtual machine an
// exit, and a second detection linked in cost a start about 67 µs).
// The sets' files ask CPU_FEATURE_ACTIVE(AVX2) and the like.

#if defined(__x86_64__)

// The C library's header is written for C, whose _Bool clang's C++ lacks.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif

#endif
