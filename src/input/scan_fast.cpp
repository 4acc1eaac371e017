#include "input/scan_fast.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Each token is found and checked in one 32-byte look at the field: the
// look's blank and digit bytes, as bit masks, give where the token starts and
// ends and where its few other bytes (sign, period, exponent letter) stand;
// those are checked one by one, and the mantissa digits are gathered and
// converted in one vector register. The vector steps need SSSE3; without it
// every field goes to the general scanner.

namespace gradpack::scan {

#if defined(__x86_64__)
namespace {

#define GRADPACK_VECTOR __attribute__((target("ssse3")))

// A look: 32 bytes of the field from a position, blanks past its end.
constexpr std::size_t look_size = 32;

// Powers of ten that binary64 holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largest_exact_power = 22;
// Every integer up to 2^53 is a binary64 value.
constexpr std::uint64_t largest_exact_integer = std::uint64_t{1} << 53;
constexpr int largest_exponent_digits = 4;

// Shuffle masks that gather the `digits` (1 to 16) digit bytes of a mantissa
// whose period follows its first `before` (0 to digits) digits, and place
// them at the end of 16 bytes, zeros before them.
struct GatherMasks {
  std::array<std::array<std::array<unsigned char, 16>, 17>, 17> mask{};  // [before][digits]
  constexpr GatherMasks() {
    for (int digits = 1; digits <= 16; ++digits) {
      for (int before = 0; before <= digits; ++before) {
        for (int j = 0; j < 16; ++j) {
          const int d = j - (16 - digits);
          const int source = d < 0 ? 0x80 : (d < before ? d : d + 1);
          mask[before][digits][j] = static_cast<unsigned char>(source);
        }
      }
    }
  }
};
constexpr GatherMasks gather_masks;

// The field's bytes: read in place where a look lies within the field,
// otherwise from a copy of its last bytes followed by blanks.
class FieldBytes {
 public:
  explicit FieldBytes(std::string_view field) : data_(field.data()), size_(field.size()) {
    std::memset(end_window_, ' ', sizeof end_window_);
    if (size_ >= look_size) {
      std::memcpy(end_window_, data_ + size_ - look_size, look_size);
    } else if (size_ > 0) {
      std::memcpy(end_window_ + look_size - size_, data_, size_);
    }
  }

  std::size_t size() const { return size_; }

  // The look at `position` (at most the field's size).
  const char* look(std::size_t position) const {
    return position + look_size <= size_ ? data_ + position
                                         : end_window_ + (position + look_size - size_);
  }

 private:
  const char* data_;
  std::size_t size_;
  char end_window_[2 * look_size];
};

// One bit per byte of a look.
struct LookMasks {
  std::uint32_t blank;
  std::uint32_t digit;
};

GRADPACK_VECTOR inline LookMasks masks_of(const char* look) {
  const auto half = [](const char* text_start, std::uint32_t& blank, std::uint32_t& digit) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_start));
    const __m128i offset = _mm_sub_epi8(text, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_max_epu8(offset, _mm_set1_epi8(9)), _mm_set1_epi8(9));
    const __m128i is_blank = _mm_cmpeq_epi8(text, _mm_set1_epi8(' '));
    blank = static_cast<std::uint16_t>(_mm_movemask_epi8(is_blank));
    digit = static_cast<std::uint16_t>(_mm_movemask_epi8(is_digit));
  };
  std::uint32_t blank_low = 0, digit_low = 0, blank_high = 0, digit_high = 0;
  half(look, blank_low, digit_low);
  half(look + 16, blank_high, digit_high);
  return {blank_low | (blank_high << 16), digit_low | (digit_high << 16)};
}

// The value of a mantissa of `digits` (1 to 16) digit bytes from `text_start`,
// with a period after the first `before` of them (before == digits: none).
GRADPACK_VECTOR inline std::uint64_t gathered_value(const char* text_start, int before, int digits) {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_start));
  const __m128i mask = _mm_loadu_si128(
      reinterpret_cast<const __m128i*>(gather_masks.mask[before][digits].data()));
  // Digit values, the first at byte 16 - digits, zeros before it.
  const __m128i values = _mm_shuffle_epi8(_mm_sub_epi8(text, _mm_set1_epi8('0')), mask);
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1,
                                                                 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i packed = _mm_packs_epi32(fours, fours);  // every group below 10000
  const __m128i eights = _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  return (both & 0xFFFFFFFFULL) * 100000000ULL + (both >> 32);
}

// Converts the token of `length` bytes at `token` (17 bytes from it are
// readable), whose digit bytes are the set bits of `digit`, when it is a
// plain decimal number: [sign]digits[.digits][E|e[sign]digits].
GRADPACK_VECTOR inline bool convert_token(const char* token, int length, std::uint64_t digit,
                                          double& value) {
  const std::uint64_t in_token = (std::uint64_t{1} << length) - 1;
  std::uint64_t others = ~digit & in_token;

  // The bytes that are not digits, in order: a sign, a period, an exponent
  // letter, a sign; each where it may stand. Signs are data: they are tested
  // bitwise, so that no branch depends on them.
  const bool negative = token[0] == '-';
  const int mantissa_start = static_cast<int>(negative | (token[0] == '+'));
  others &= ~static_cast<std::uint64_t>(mantissa_start);
  int mantissa_end = length;
  int period_at = -1;
  if (others != 0 && token[std::countr_zero(others)] == '.') {
    period_at = std::countr_zero(others);
    others &= others - 1;
  }
  int scale = 0;
  if (others != 0) {
    mantissa_end = std::countr_zero(others);
    if ((token[mantissa_end] | 0x20) != 'e') return false;
    others &= others - 1;
    int digits_at = mantissa_end + 1;
    bool exponent_negative = false;
    if (others != 0) {
      if (std::countr_zero(others) != digits_at) return false;
      const char sign = token[digits_at];
      exponent_negative = sign == '-';
      if (!(exponent_negative | (sign == '+'))) return false;
      others &= others - 1;
      ++digits_at;
    }
    if (others != 0) return false;
    const int exponent_digits = length - digits_at;
    if (exponent_digits < 1 || exponent_digits > largest_exponent_digits) return false;
    if (exponent_digits == 2) {  // the usual width, without a loop
      scale = 10 * (token[digits_at] - '0') + (token[digits_at + 1] - '0');
    } else {
      for (int i = digits_at; i < length; ++i) scale = scale * 10 + (token[i] - '0');
    }
    const int flip = -static_cast<int>(exponent_negative);
    scale = (scale ^ flip) - flip;
  }

  const int first = mantissa_start;  // the first mantissa digit
  const int before = period_at < 0 ? mantissa_end - first : period_at - first;
  const int digits = mantissa_end - first - (period_at < 0 ? 0 : 1);
  if (digits == 0) return false;
  scale -= digits - before;
  // The digits, and a period between them, must lie in 16 bytes.
  if (digits + (before < digits ? 1 : 0) <= 16) {
    const std::uint64_t mantissa = gathered_value(token + first, before, digits);
    if (mantissa <= largest_exact_integer && scale >= -largest_exact_power &&
        scale <= largest_exact_power) {
      // One correctly rounded operation on two exact operands (a zero
      // mantissa gives a zero of the token's sign).
      const auto m = static_cast<double>(static_cast<std::int64_t>(mantissa));
      const double magnitude =
          scale >= 0 ? m * exact_powers_of_ten[scale] : m / exact_powers_of_ten[-scale];
      value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) |
                                    (static_cast<std::uint64_t>(negative) << 63));
      return true;
    }
  }
  // The standard conversion reads this very form; "+" it does not take.
  const char* const from = token + (token[0] == '+' ? 1 : 0);
  const char* const end = token + length;
  const std::from_chars_result result = std::from_chars(from, end, value);
  return result.ec == std::errc{} && result.ptr == end;
}

GRADPACK_VECTOR bool scan_with_vectors(std::string_view field, int count, double* targets) {
  const FieldBytes bytes(field);
  constexpr int look_bits = static_cast<int>(look_size);
  std::size_t position = 0;
  for (int i = 0; i < count; ++i) {
    const char* look = nullptr;
    LookMasks masks{};
    int start = 0;
    int length = 0;
    for (;;) {
      // Past the field's end a look holds blanks only: a byte that is not a
      // blank lies within the field.
      look = bytes.look(position);
      masks = masks_of(look);
      start = std::countr_one(masks.blank);
      if (start == look_bits) {  // all blank
        position += look_size;
        if (position >= bytes.size()) return false;
        continue;
      }
      length = std::countr_zero(masks.blank >> start);
      // The token must end within the look, with 16 bytes readable from where
      // its mantissa digits start (one byte in at most, after a sign).
      if (start + length < look_bits && start + 1 + 16 <= look_bits) break;
      if (start == 0) return false;  // longer than a look
      position += static_cast<std::size_t>(start);
    }
    double value;
    if (!convert_token(look + start, length, masks.digit >> start, value)) return false;
    targets[i] = value;
    position += static_cast<std::size_t>(start + length);
  }
  return true;
}

bool cpu_has_vectors() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

}  // namespace

bool scan_plain_reals(std::string_view field, int count, double* targets) {
  return cpu_has_vectors() && scan_with_vectors(field, count, targets);
}

#undef GRADPACK_VECTOR

#else

bool scan_plain_reals(std::string_view, int, double*) { return false; }

#endif

}  // namespace gradpack::scan
