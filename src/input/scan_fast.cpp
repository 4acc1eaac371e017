#include "input/scan_fast.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace gradpack::scan {
namespace {

// Powers of ten that binary64 holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largest_exact_power = 22;
// Below 2^53 every integer is exact; 15 digits stay below it.
constexpr int exact_digits = 15;
constexpr int largest_exponent_digits = 4;

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Eight ASCII digits read as one number, when all eight are digits.
inline bool eight_digits(const char* p, std::uint64_t& value) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);  // little-endian: the first digit is the low byte
  if ((((word + 0x4646464646464646ULL) | (word - 0x3030303030303030ULL)) &
       0x8080808080808080ULL) != 0) {
    return false;
  }
  word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
  value = ((word & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
  return true;
}

// Reads a run of digits into `mantissa` (leading zeros dropped, at most 19
// significant digits kept). Returns the number of digits read.
inline int read_digits(const char*& p, const char* end, std::uint64_t& mantissa,
                       int& significant) {
  const char* start = p;
  if (mantissa == 0) {
    while (p < end && *p == '0') ++p;
  }
  std::uint64_t eight = 0;
  while (end - p >= 8 && significant <= 11 && eight_digits(p, eight)) {
    mantissa = mantissa * 100000000ULL + eight;
    significant += 8;
    p += 8;
  }
  while (p < end && is_digit(*p)) {
    if (significant < 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    ++significant;
    ++p;
  }
  return static_cast<int>(p - start);
}

}  // namespace

bool scan_plain_reals(std::string_view field, int count, double* targets) {
  const char* p = field.data();
  const char* const end = p + field.size();
  for (int i = 0; i < count; ++i) {
    while (p < end && *p == ' ') ++p;
    if (p == end) return false;
    const char* const token = p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
      negative = *p == '-';
      ++p;
    }
    const char* const unsigned_start = p;
    std::uint64_t mantissa = 0;
    int significant = 0;
    int digits = read_digits(p, end, mantissa, significant);
    int fraction_digits = 0;
    if (p < end && *p == '.') {
      ++p;
      fraction_digits = read_digits(p, end, mantissa, significant);
      digits += fraction_digits;
    }
    if (digits == 0) return false;
    int exponent = 0;
    if (p < end && (*p == 'E' || *p == 'e')) {
      ++p;
      bool exponent_negative = false;
      if (p < end && (*p == '-' || *p == '+')) {
        exponent_negative = *p == '-';
        ++p;
      }
      const char* const exponent_start = p;
      while (p < end && is_digit(*p)) {
        exponent = exponent * 10 + (*p - '0');
        ++p;
      }
      if (p == exponent_start || p - exponent_start > largest_exponent_digits) return false;
      if (exponent_negative) exponent = -exponent;
    }
    if (p < end && *p != ' ') return false;

    double value;
    const int scale = exponent - fraction_digits;
    if (mantissa == 0) {
      value = negative ? -0.0 : 0.0;
    } else if (significant <= exact_digits && scale >= -largest_exact_power &&
               scale <= largest_exact_power) {
      // One correctly rounded operation on two exact operands.
      const auto m = static_cast<double>(mantissa);
      value = scale >= 0 ? m * exact_powers_of_ten[scale] : m / exact_powers_of_ten[-scale];
      if (negative) value = -value;
    } else {
      // The standard conversion reads this very form; "+" it does not take.
      const char* const from = *token == '+' ? unsigned_start : token;
      const std::from_chars_result result = std::from_chars(from, p, value);
      if (result.ec != std::errc{} || result.ptr != p) return false;
    }
    targets[i] = value;
  }
  return true;
}

}  // namespace gradpack::scan
