#pragma once

#include <ucontext.h>

#include <cstdint>

namespace gradpack {

// The code address at which a signal interrupted the program, from the
// context the kernel hands to the handler; where it lies is the
// architecture's own.
inline std::uintptr_t interrupted_pc_of(const ucontext_t& context) {
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(context.uc_mcontext.pc);
#else
#error "the interrupted code address is known for x86-64 and aarch64 only"
#endif
}

}  // namespace gradpack
