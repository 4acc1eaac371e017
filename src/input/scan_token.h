#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "failure/reporting/failure_numbers.h"

namespace gradpack::scan {

// What a step of the value syntax or a conversion gives back: the failure
// number of a refused text, or `accepted`.
using Refusal = std::optional<FailureNumber>;
inline constexpr Refusal accepted = std::nullopt;

// The parts of a number token that passed the value syntax.
struct NumberText {
  enum class Kind { finite, infinity, not_a_number };
  Kind kind = Kind::finite;
  bool negative = false;
  std::string_view whole_digits;     // digits before the period
  std::string_view fraction_digits;  // digits after the period
  bool has_period = false;
  bool has_exponent_letter = false;  // E, D or Q in either case
  bool has_sign_exponent = false;    // an exponent written as a sign and digits
  bool exponent_negative = false;
  std::string_view exponent_digits;  // empty: an exponent of zero
  // Read on the way, for the conversion: the whole and fraction digits as one
  // integer (exact when they number 19 or fewer), and the exponent's value,
  // held at decimal::far_exponent beyond it.
  std::uint64_t digits_value = 0;
  std::int64_t exponent = 0;
};

// The bytes that end a value token: blank, TAB, comma, slash, ")".
inline bool ends_token(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')'; }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// True when the token, after an optional sign, opens with "nan(" in any case:
// the parenthesised text then belongs to the token.
bool opens_nan_payload(std::string_view text);

// Checks a whole number token against the value syntax and splits it.
// Returns `accepted`, or the failure number: 59 for a byte that may not stand where
// it does (a second period included), 64 for a misspelt infinity or
// not-a-number and for a period in the exponent of a number whose mantissa
// has none.
Refusal read_number_text(std::string_view token, NumberText& number);

}  // namespace gradpack::scan
