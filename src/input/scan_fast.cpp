#include "input/scan_fast.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decimal/exact_powers.h"
#include "decimal/to_binary.h"
#include "input/number_real.h"
#include "input/printed_shape_reader.h"
#include "input/scan_token.h"

// The field is classified once, 16 bytes at a time and in place: one bit per
// byte says "blank", bytes past the field's end reading as blanks, and the
// tokens are found in this bit mask alone. A token printed the way row lines
// print values, [-]d.<digits>E<sign>dd, is checked and converted in one
// vector register; any other plain number byte by byte, its digits eight at
// a time in a 64-bit word. Only the token's own bytes, and those of the
// field around it, are ever read. On x86-64 the vector steps need SSSE3;
// without it every field goes to the general scanner.

namespace gradpack::scan {

namespace {

// The masks cover fields of up to this many bytes (64 per word); longer
// fields go to the general scanner.
constexpr std::size_t largest_field = 1024;
constexpr std::size_t mask_words = largest_field / 64 + 1;  // one word of blanks past the end
// Fields shorter than this are copied, blank-padded, before they are read.
constexpr std::size_t smallest_in_place = 16;

constexpr int largest_exponent_digits = 4;
// 19 digits always fit in 64 bits.
constexpr int largest_integer_digits = 19;

constexpr std::uint64_t zero_bytes = 0x3030303030303030ULL;

// The field's bytes and their blank mask, all computed at once;
// the word after the field's last is all blanks.
class FieldMasks {
 public:
  GRADPACK_VECTOR explicit FieldMasks(std::string_view field) : size_(field.size()) {
    if (size_ >= smallest_in_place) {
      data_ = field.data();
    } else {
      std::memset(short_copy_, ' ', sizeof short_copy_);
      if (size_ > 0) std::memcpy(short_copy_, field.data(), size_);
      data_ = short_copy_;
      size_ = sizeof short_copy_;
    }
    words_ = (size_ + 63) / 64;
    const std::size_t full_chunks = size_ / 16;
    const auto valid = static_cast<int>(size_ % 16);
    std::uint64_t blank = 0;
    for (std::size_t chunk = 0; chunk < 4 * words_; ++chunk) {
      std::uint32_t bits = 0xFFFF;
      if (chunk < full_chunks) {
        bits = blank_lanes(load_lanes(data_ + 16 * chunk));
      } else if (chunk == full_chunks && valid != 0) {
        // The field's last bytes, moved to the front of the register, zeros
        // (not blanks) after them.
        bits = blank_lanes(last_bytes_in_front(data_ + size_, valid));
        bits |= (0xFFFFU << valid) & 0xFFFFU;
      }
      blank |= std::uint64_t{bits} << (16 * (chunk % 4));
      if (chunk % 4 == 3) {
        blank_[chunk / 4] = blank;
        blank = 0;
      }
    }
    blank_[words_] = ~std::uint64_t{0};
  }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The number of words before the all-blank one.
  std::size_t words() const { return words_; }

  std::uint64_t blank(std::size_t word) const { return blank_[word]; }

 private:
  const char* data_ = nullptr;
  std::size_t size_;
  std::size_t words_;
  std::uint64_t blank_[mask_words];
  char short_copy_[smallest_in_place * 4];
};

// 64 bits of a mask from bit `position` on (word `position / 64` and the
// next one computed).
inline std::uint64_t bits_from(std::uint64_t low_word, std::uint64_t high_word, unsigned shift) {
  return (low_word >> shift) | ((high_word << 1) << (63 - shift));
}

inline std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The value of the `n` (0 to 19) digits at `text`, in a field of 16 bytes or
// more that ends at `end`; reads only bytes of the field.
inline std::uint64_t digits_value(const char* text, int n, const char* end) {
  std::uint64_t value = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8)
    value = value * 100000000ULL + eight_digits(load_word(text + i) - zero_bytes);
  const int rest = n - i;
  if (rest == 0) return value;
  const unsigned missing = 8U * static_cast<unsigned>(8 - rest);  // bytes in front of the digits
  std::uint64_t word;
  if (text + i + 8 <= end) {
    word = load_word(text + i) << missing;
  } else {
    // The eight bytes that end with the digits: near the field's end, so
    // within its 16 or more.
    const char* from = text + i + rest - 8;
    word = load_word(from) & (~std::uint64_t{0} << missing);
  }
  word |= zero_bytes >> (64 - missing);  // "0" in front: no borrow below
  return value * decimal::integer_powers_of_ten[rest] + eight_digits(word - zero_bytes);
}

// Converts the token of `length` (below 64) bytes at `token` when it is a
// plain decimal number:
// [sign]digits[.digits][E|e[sign]digits]. The field, of 16 bytes or more,
// ends at `end`.
__attribute__((noinline)) bool convert_token(const char* token, int length, const char* end,
                                             double& value) {
  std::uint64_t others = 0;  // the bytes that are not digits, one bit each
  for (int i = 0; i < length; ++i) {
    others |= static_cast<std::uint64_t>(static_cast<unsigned>(token[i] - '0') > 9) << i;
  }

  // The bytes that are not digits, in order: a sign, a period, an exponent
  // letter, a sign; each where it may stand.
  const bool negative = token[0] == '-';
  const int first = static_cast<int>(negative | (token[0] == '+'));
  others &= ~static_cast<std::uint64_t>(first);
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

  const int whole = (period_at < 0 ? mantissa_end : period_at) - first;
  const int fraction = period_at < 0 ? 0 : mantissa_end - period_at - 1;
  if (whole + fraction == 0) return false;
  if (whole + fraction <= largest_integer_digits) {
    std::uint64_t mantissa = whole == 1 ? static_cast<std::uint64_t>(token[first] - '0')
                                        : digits_value(token + first, whole, end);
    mantissa = mantissa * decimal::integer_powers_of_ten[fraction] +
               digits_value(token + first + whole + 1, fraction, end);
    return decimal::to_binary(mantissa, scale - fraction, negative, value);
  }
  const decimal::DecimalDigits digits{
      {token + first, static_cast<std::size_t>(whole)},
      {token + first + whole + 1, static_cast<std::size_t>(fraction)},
      scale,
      negative};
  return decimal::to_binary(digits, value);
}

// Whether a token between blanks is a number token and nothing else for the
// general scanner too: no byte in it ends a token or opens another item, and
// it is not a truth value.
bool is_lone_number_token(const char* token, int length) {
  for (int i = 0; i < length; ++i) {
    const char c = token[i];
    if (!(is_digit(c) || c == '+' || c == '-' || c == '.' ||
          (lower(c) >= 'a' && lower(c) <= 'z'))) {
      return false;
    }
  }
  return !(length > 1 && token[0] == '.' && (lower(token[1]) == 't' || lower(token[1]) == 'f'));
}

// Whole-field fast path (`lone_tokens` false) or the fast path with
// per-token fallback; see scan_reals_ahead.
GRADPACK_VECTOR int scan_with_vectors(std::string_view field, int count, double* targets,
                                      bool lone_tokens, std::size_t& stopped_at) {
  stopped_at = 0;
  if (field.size() > largest_field) return 0;
  FieldMasks masks(field);
  const char* const begin = masks.data();
  const char* const end = begin + masks.size();
  std::size_t position = 0;
  for (int i = 0; i < count; ++i) {
    stopped_at = position < field.size() ? position : field.size();
    std::uint64_t blank = 0;
    int start = 0;
    int length = 0;
    for (;;) {
      const std::size_t word = position / 64;
      if (word >= masks.words()) return i;  // only blanks from here
      const auto shift = static_cast<unsigned>(position % 64);
      blank = bits_from(masks.blank(word), masks.blank(word + 1), shift);
      start = std::countr_one(blank);
      if (start == 64) {  // all blank
        position += 64;
        if (position >= masks.size()) return i;
        continue;
      }
      length = std::countr_zero(blank >> start);
      if (start + length < 64) break;  // the token ends within these bits
      if (start == 0) return i;        // 64 bytes or longer
      position += static_cast<std::size_t>(start);
      stopped_at = position;
    }
    const char* const token = begin + position + static_cast<std::size_t>(start);
    std::uint64_t mantissa = 0;
    int scale = 0;
    if (printed_parts(token, length, begin, mantissa, scale)) {
      // Two exponent digits: far inside the range.
      (void)decimal::to_binary(mantissa, scale, token[0] == '-', targets[i]);
    } else if (!convert_token(token, length, end, targets[i])) {
      NumberText number;
      if (!lone_tokens || !is_lone_number_token(token, length) ||
          read_number_text({token, static_cast<std::size_t>(length)}, number) ||
          convert_real(number, targets[i])) {
        stopped_at = static_cast<std::size_t>(token - begin);
        return i;
      }
    }
    position += static_cast<std::size_t>(start + length);
  }
  return count;
}

}  // namespace

bool scan_plain_reals(std::string_view field, int count, double* targets) {
  std::size_t stopped_at = 0;
  return cpu_has_vectors() && scan_with_vectors(field, count, targets, false, stopped_at) == count;
}

int scan_reals_ahead(std::string_view field, int count, double* targets, std::size_t& stopped_at) {
  stopped_at = 0;
  return cpu_has_vectors() ? scan_with_vectors(field, count, targets, true, stopped_at) : 0;
}

}  // namespace gradpack::scan
