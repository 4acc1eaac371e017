// Loaded into a run with LD_PRELOAD: before the program's main, sets the
// floating-point mode that GRADPACK_TEST_FP_MODE names, as a library or a
// debugger could hand it over. An unknown name, or a mode that does not
// take, is reported on standard error.
#include <unistd.h>

#if defined(__x86_64__)
#include <pmmintrin.h>
#endif

#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Flush-to-zero and denormals-are-zero together: on x86-64 the two bits of
// MXCSR, on aarch64 FPCR's FZ bit, which is both.
bool set_flush_to_zero() {
#if defined(__x86_64__)
  constexpr unsigned both = _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;
  _mm_setcsr(_mm_getcsr() | both);
  return (_mm_getcsr() & both) == both;
#elif defined(__aarch64__)
  constexpr std::uint64_t flush_to_zero = std::uint64_t{1} << 24;
  std::uint64_t fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  asm volatile("msr fpcr, %0" : : "r"(fpcr | flush_to_zero));
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  return (fpcr & flush_to_zero) != 0;
#else
  return false;
#endif
}

bool set_rounding(int direction) {
  return std::fesetround(direction) == 0 && std::fegetround() == direction;
}

bool set_mode(const char* name) {
  if (std::strcmp(name, "downward") == 0) return set_rounding(FE_DOWNWARD);
  if (std::strcmp(name, "upward") == 0) return set_rounding(FE_UPWARD);
  if (std::strcmp(name, "toward_zero") == 0) return set_rounding(FE_TOWARDZERO);
  if (std::strcmp(name, "flush_to_zero") == 0) return set_flush_to_zero();
  return false;
}

[[gnu::constructor]] void hand_over_mode() {
  const char* name = std::getenv("GRADPACK_TEST_FP_MODE");
  if (name == nullptr || set_mode(name)) return;
  constexpr char refused[] = "rounding_modes: mode not set: ";
  (void)!::write(STDERR_FILENO, refused, sizeof refused - 1);
  (void)!::write(STDERR_FILENO, name, std::strlen(name));
  (void)!::write(STDERR_FILENO, "\n", 1);
}

}  // namespace
