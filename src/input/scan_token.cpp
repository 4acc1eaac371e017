/*
 * Splits one number token into its parts without converting it: sign, digit runs, a running
 * integer of the mantissa digits, and an exponent. The token is read once, left to right, and the
 * first byte that fits nowhere decides which failure number is returned. An accepted result
 * converts to false, so callers test the returned Refusal and only then pass the NumberText on to
 * a conversion. The digit runs are views into the caller's token, so its bytes must outlive the
 * NumberText.
 */
#include "input/scan_token.h"

#include <cstddef>
#include <cstdint>

#include "decimal/to_binary.h"
#include "failure/reporting/failure_numbers.h"

namespace gradpack::scan {
namespace {

std::uint64_t digit_of(char c) { return static_cast<std::uint64_t>(c - '0'); }

// Only `text` is lowered, so `lower_word` must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

bool starts_ignoring_case(std::string_view text, std::string_view lower_word) {
  return text.size() >= lower_word.size() &&
         equals_ignoring_case(text.substr(0, lower_word.size()), lower_word);
}

// "Inf", "Infinity", "NaN" or "NaN(...)", in any case, and nothing else.
Refusal read_infinity_or_nan(std::string_view word, NumberText& number) {
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
    number.kind = NumberText::Kind::infinity;
    return accepted;
  }
  if (starts_ignoring_case(word, "nan")) {
    std::string_view rest = word.substr(3);
    // The first ")" must also be the last byte: "nan()" and "nan(x)" pass, "nan(x)y" and "nan(" do
    // not.
    if (rest.empty() || (rest.front() == '(' && rest.find(')') == rest.size() - 1)) {
      number.kind = NumberText::Kind::not_a_number;
      return accepted;
    }
  }
  return failure_number::conversion_error;
}

// What follows the last digit of an exponent, or stands where its first
// digit is due: a period there is a conversion failure when the mantissa
// has none; a second period, like any other byte, is a syntax failure.
Refusal refuse_in_exponent(char c, const NumberText& number) {
  return c == '.' && !number.has_period ? failure_number::conversion_error
                                        : failure_number::syntax_error;
}

}  // namespace

// The general scanner asks this before it looks for a repeat "*" and when a token stops at ")", so
// that the parenthesised text stays part of the number.
bool opens_nan_payload(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return starts_ignoring_case(text, "nan(");
}

Refusal read_number_text(std::string_view token, NumberText& number) {
  number = NumberText{};
  const std::size_t n = token.size();
  std::size_t i = 0;
  if (i < n && (token[i] == '+' || token[i] == '-')) {
    number.negative = token[i] == '-';
    ++i;
  }
  if (i < n && (lower(token[i]) == 'i' || lower(token[i]) == 'n')) {
    return read_infinity_or_nan(token.substr(i), number);
  }

  // Whole and fraction digits run into one integer, the period ignored: "1.25" gives 125, with "1"
  // and "25" kept as views. Past 19 digits the sum may wrap modulo 2^64, and then only the views
  // hold the full number.
  std::uint64_t digits_value = 0;
  std::size_t start = i;
  for (; i < n && is_digit(token[i]); ++i) digits_value = digits_value * 10 + digit_of(token[i]);
  number.whole_digits = token.substr(start, i - start);
  if (i < n && token[i] == '.') {
    number.has_period = true;
    start = ++i;
    for (; i < n && is_digit(token[i]); ++i) digits_value = digits_value * 10 + digit_of(token[i]);
    number.fraction_digits = token.substr(start, i - start);
  }
  number.digits_value = digits_value;
  if (number.whole_digits.empty() && number.fraction_digits.empty()) {
    return failure_number::syntax_error;  // a lone sign or period, or no digit at all
  }
  if (i == n) return accepted;

  const char c = lower(token[i]);
  if (c == 'e' || c == 'd' || c == 'q') {
    number.has_exponent_letter = true;
    ++i;
    if (i == n) return accepted;  // the letter alone: an exponent of zero
    if (token[i] == '+' || token[i] == '-') {
      number.exponent_negative = token[i] == '-';
      ++i;
      if (i == n || !is_digit(token[i])) return failure_number::syntax_error;
    } else if (!is_digit(token[i])) {
      return refuse_in_exponent(token[i], number);
    }
  } else if (c == '+' || c == '-') {
    // A sign directly after the mantissa opens an exponent without a letter: "1.5+3" has exponent
    // 3. Unlike a lone letter, a lone sign is refused.
    number.has_sign_exponent = true;
    number.exponent_negative = c == '-';
    ++i;
    if (i == n || !is_digit(token[i])) return failure_number::syntax_error;
  } else {
    return failure_number::syntax_error;
  }
  start = i;
  std::int64_t exponent = 0;
  for (; i < n && is_digit(token[i]); ++i) {
    exponent = exponent * 10 + static_cast<std::int64_t>(digit_of(token[i]));
    // Clamping after each digit bounds the next multiplication, so an exponent of any length
    // cannot overflow.
    if (exponent > decimal::far_exponent) exponent = decimal::far_exponent;
  }
  number.exponent_digits = token.substr(start, i - start);
  number.exponent = number.exponent_negative ? -exponent : exponent;
  if (i == n) return accepted;
  // "1e5." ends here as a conversion failure, "1.0e5." as a syntax failure.
  return refuse_in_exponent(token[i], number);
}

}  // namespace gradpack::scan
