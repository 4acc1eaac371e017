#pragma once

// Test-only helpers for render_real: the C library's exact "%.11e"
// conversion turned into the 20-character field, and guards that switch the
// processor's floating-point modes for a scope.

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <bit>
#include <cfenv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gradpack::testing {

inline double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Valid only in the C locale and the default rounding mode, where glibc's
// printf rounds the exact binary value to nearest, ties to even.
inline std::string oracle_field(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  const bool negative = (bits >> 63) != 0;
  if (magnitude > 0x7FF0000000000000ULL) return std::string(17, ' ') + "NaN";
  if (magnitude == 0x7FF0000000000000ULL)
    return negative ? std::string(11, ' ') + "-Infinity" : std::string(12, ' ') + "Infinity";
  if (magnitude == 0) return "  0.000000000000D+00";
  char text[40];
  std::snprintf(text, sizeof text, "%.11e", from_bits(magnitude));  // d.ddddddddddde+XX
  const long exponent = std::strtol(text + 14, nullptr, 10) + 1;
  const long size = exponent < 0 ? -exponent : exponent;
  char field[40];
  if (size <= 99) {
    std::snprintf(field, sizeof field, "%s0.%c%.11sD%c%02ld", negative ? " -" : "  ", text[0],
                  text + 2, exponent < 0 ? '-' : '+', size);
  } else {
    std::snprintf(field, sizeof field, "%s0.%c%.11s%c%03ld", negative ? " -" : "  ", text[0],
                  text + 2, exponent < 0 ? '-' : '+', size);
  }
  return field;
}

// True when the oracle's preconditions hold in this process.
inline bool oracle_usable() {
  return std::strcmp(std::localeconv()->decimal_point, ".") == 0 &&
         std::fegetround() == FE_TONEAREST;
}

enum class FpMode { standard, flush_and_denormals_are_zero, upward, downward, toward_zero };

inline const char* fp_mode_name(FpMode mode) {
  switch (mode) {
    case FpMode::standard:
      return "Standard";
    case FpMode::flush_and_denormals_are_zero:
      return "FlushAndDenormalsAreZero";
    case FpMode::upward:
      return "Upward";
    case FpMode::downward:
      return "Downward";
    case FpMode::toward_zero:
      return "TowardZero";
  }
  return "Unknown";
}

// The processor's floating-point control word, and its bits that make
// subnormal results and operands zero: MXCSR's FTZ and DAZ on x86-64, FPCR's
// FZ (both at once) on aarch64.
#if defined(__x86_64__)
inline unsigned fp_control() { return _mm_getcsr(); }
inline void set_fp_control(unsigned word) { _mm_setcsr(word); }
inline constexpr unsigned subnormals_to_zero_bits = 0x8040;
#elif defined(__aarch64__)
inline unsigned fp_control() { return __builtin_aarch64_get_fpcr(); }
inline void set_fp_control(unsigned word) { __builtin_aarch64_set_fpcr(word); }
inline constexpr unsigned subnormals_to_zero_bits = 1u << 24;
#else
#error "the floating-point control word is known for x86-64 and aarch64 only"
#endif

// Sets a floating-point mode for its lifetime and restores the control word
// and the rounding mode afterwards.
class FpModeScope {
 public:
  explicit FpModeScope(FpMode mode) : saved_csr_(fp_control()), saved_round_(std::fegetround()) {
    switch (mode) {
      case FpMode::standard:
        break;
      case FpMode::flush_and_denormals_are_zero:
        set_fp_control(saved_csr_ | subnormals_to_zero_bits);
        break;
      case FpMode::upward:
        std::fesetround(FE_UPWARD);
        break;
      case FpMode::downward:
        std::fesetround(FE_DOWNWARD);
        break;
      case FpMode::toward_zero:
        std::fesetround(FE_TOWARDZERO);
        break;
    }
  }
  ~FpModeScope() {
    std::fesetround(saved_round_);
    set_fp_control(saved_csr_);
  }
  FpModeScope(const FpModeScope&) = delete;
  FpModeScope& operator=(const FpModeScope&) = delete;

 private:
  unsigned saved_csr_;
  int saved_round_;
};

// Whether subnormal operands currently read as zero (observes DAZ at work).
inline bool subnormals_read_as_zero() {
  volatile double tiny = from_bits(1);
  volatile double product = tiny * 1.0;
  return product == 0.0;
}

}  // namespace gradpack::testing
