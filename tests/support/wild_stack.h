#pragma once

namespace gradpack::testing {

// Points the stack pointer and the frame pointer at an unmapped page, then
// stores through the stack pointer, as a wild stack pointer left by a fault
// or set by a debugger would: a SIGSEGV whose interrupted frame no walk of
// the stack can step out of.
[[noreturn]] inline void store_through_a_wild_stack_pointer() {
#if defined(__x86_64__)
  asm volatile(
      "mov $0x100, %%rsp\n\t"
      "mov %%rsp, %%rbp\n\t"
      "pushq $0"
      :
      :
      : "memory");
#elif defined(__aarch64__)
  asm volatile(
      "mov x9, #0x100\n\t"
      "mov sp, x9\n\t"
      "mov x29, x9\n\t"
      "str xzr, [sp, #-16]!"
      :
      :
      : "x9", "memory");
#else
#error "a wild stack pointer is set for x86-64 and aarch64 only"
#endif
  __builtin_trap();
}

}  // namespace gradpack::testing
