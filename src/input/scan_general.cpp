#include "input/scan_general.h"

#include <cstddef>
#include <type_traits>

#include "failure/io_runtime/channels.h"
#include "failure/reporting/fail_run.h"
#include "failure/reporting/failure_numbers.h"
#include "input/number_integer.h"
#include "input/number_real.h"
#include "input/real_token.h"
#include "input/scan_token.h"

namespace gradpack::scan {
namespace {

// A text field: its one record; blanks, TAB and LF are passed over between
// items.
class FieldSource {
 public:
  static constexpr bool is_text_field = true;

  explicit FieldSource(std::string_view field) : record(field) {}

  static bool passes_over(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  bool next_record() { return false; }
  [[noreturn]] void fail(FailureNumber number) const {
    fail_run(number, text_field_channel, text_field_label);
  }

  std::string_view record;
  std::size_t position = 0;
};

// The records of an input channel, the first taken at once; blanks, TAB and
// CR are passed over between items.
class ChannelSource {
 public:
  static constexpr bool is_text_field = false;

  explicit ChannelSource(RecordReader& input) : input_(input), record(input.take_record()) {}

  static bool passes_over(char c) { return c == ' ' || c == '\t' || c == '\r'; }
  bool next_record() {
    if (!input_.next_record(record)) return false;
    position = 0;
    return true;
  }
  [[noreturn]] void fail(FailureNumber number) const { input_.fail(number); }

 private:
  RecordReader& input_;

 public:
  std::string_view record;
  std::size_t position = 0;
};

// Whether an accepted number token is an infinity or a not-a-number: its
// first byte after the sign is a letter.
bool names_no_finite(std::string_view token) {
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) token.remove_prefix(1);
  return !token.empty() && (lower(token.front()) == 'i' || lower(token.front()) == 'n');
}

template <typename Source, typename Target>
class Scanner {
  // Reals are read into binary64 values or into value cells.
  static constexpr bool reads_reals = !std::is_same_v<Target, std::int32_t>;

 public:
  explicit Scanner(Source& source) : source_(source) {}

  // `done` targets dealt with before; `after_value`: a comma now separates
  // the value before it.
  void run(int done, bool after_value, int count, Target* targets) {
    bool cannot_go_on = false;  // see read_number
    while (done < count) {
      if (cannot_go_on) source_.fail(failure_number::conversion_error);
      move_to_item();
      const char c = byte();
      if (c == ',') {
        ++source_.position;
        if (!after_value) ++done;  // an empty value: the target keeps its content
        after_value = false;
        continue;
      }
      if (c == '/') return;  // this target and the later ones keep their contents

      const int remaining = count - done;
      int repeat = 1;
      const std::size_t star = repeat_star();
      const bool repeat_form = star != std::string_view::npos;
      if (repeat_form) {
        repeat = read_repeat_count(star, remaining);
        source_.position = star + 1;
        if (at_token_end()) {  // r* alone: r empty values
          done += repeat;
          after_value = true;
          continue;
        }
      }
      Target value{};
      if (repeat_form) {
        value = read_number(cannot_go_on);  // neither a pair nor a truth token
      } else if constexpr (reads_reals) {
        value = byte() == '(' ? read_pair() : read_scalar(cannot_go_on);
      } else {
        value = read_scalar(cannot_go_on);
      }
      for (int k = 0; k < repeat; ++k) targets[done++] = value;
      after_value = true;
    }
  }

 private:
  std::string_view record() const { return source_.record; }
  char byte() const { return source_.record[source_.position]; }
  [[noreturn]] void fail(FailureNumber number) const { source_.fail(number); }

  bool at_token_end() const { return source_.position == record().size() || ends_token(byte()); }

  // Passes over blanks and, where the source has them, record ends, up to the
  // next byte that is not passed over; the source running out fails with 24.
  void move_to_item() {
    for (;;) {
      const std::string_view text = record();
      std::size_t at = source_.position;
      while (at < text.size() && Source::passes_over(text[at])) ++at;
      source_.position = at;
      if (at < text.size()) return;
      if (!source_.next_record()) fail(failure_number::end_of_file);
    }
  }

  // The end of the token that starts at `from`.
  std::size_t token_end(std::size_t from) const {
    const std::string_view text = record();
    while (from < text.size() && !ends_token(text[from])) ++from;
    return from;
  }

  // The end of a number token, a not-a-number's parenthesised text included.
  std::size_t number_token_end(std::size_t from) const {
    std::size_t end = token_end(from);
    const std::string_view text = record();
    if (end < text.size() && text[end] == ')' && opens_nan_payload(text.substr(from, end - from))) {
      end = token_end(end + 1);
    }
    return end;
  }

  // The position of the "*" of a repeat form in the token at the current
  // byte, or npos.
  std::size_t repeat_star() const {
    const std::size_t from = source_.position;
    const std::size_t end = token_end(from);
    const std::string_view token = record().substr(from, end - from);
    if (opens_nan_payload(token)) return std::string_view::npos;
    const std::size_t star = token.find('*');
    if (star == std::string_view::npos) return star;
    if (star == 0 || token.find('*', star + 1) != std::string_view::npos) {
      fail(failure_number::syntax_error);
    }
    return from + star;
  }

  // The targets a repeat count covers; a count of zero or below covers every
  // remaining target.
  int read_repeat_count(std::size_t star, int remaining) const {
    const std::size_t from = source_.position;
    std::int32_t count = 0;
    if (Refusal failed = convert_repeat_count(record().substr(from, star - from), count)) {
      fail(*failed);
    }
    return count <= 0 || count > remaining ? remaining : count;
  }

  // A truth token or a number token at the current byte.
  Target read_scalar(bool& cannot_go_on) {
    const std::string_view text = record();
    const std::size_t from = source_.position;
    if (text[from] == '.' && from + 1 < text.size() &&
        (lower(text[from + 1]) == 't' || lower(text[from + 1]) == 'f')) {
      if (!Source::is_text_field) fail(failure_number::conversion_error);
      const bool truth = lower(text[from + 1]) == 't';
      source_.position = token_end(from);
      if constexpr (std::is_same_v<Target, decimal::ValueCell>) {
        return decimal::binary_cell(truth ? -1.0 : 0.0);
      } else {
        return truth ? Target(-1) : Target(0);
      }
    }
    return read_number(cannot_go_on);
  }

  // A number token at the current byte; a quoted token cannot be converted.
  // An infinity or not-a-number directly followed by a comma in a text field
  // is assigned, but the scanner cannot go on after it: `cannot_go_on` is set.
  Target read_number(bool& cannot_go_on) {
    const std::string_view text = record();
    const std::size_t from = source_.position;
    const char first = text[from];
    if (first == '\'' || first == '"') fail(failure_number::conversion_error);
    const std::size_t end = number_token_end(from);
    const std::string_view token = text.substr(from, end - from);
    Target value{};
    if constexpr (std::is_same_v<Target, double>) {
      if (Refusal failed = read_real_token(token, text.data(), value)) fail(*failed);
    } else if constexpr (reads_reals) {
      NumberText number;
      if (Refusal failed = read_number_text(token, number)) fail(*failed);
      if (Refusal failed = convert_real(number, value)) fail(*failed);
    } else {
      NumberText number;
      if (Refusal failed = read_number_text(token, number)) fail(*failed);
      if (Refusal failed = convert_integer(number, value)) fail(*failed);
    }
    if (Source::is_text_field && end < text.size() && text[end] == ',' && names_no_finite(token)) {
      cannot_go_on = true;
    }
    source_.position = end;
    return value;
  }

  // "(" first, second ")": the first number is the value, the second is read
  // and dropped. The pair may run over record ends.
  Target read_pair() {
    ++source_.position;
    const Target first = read_pair_part();
    move_to_item();
    if (byte() != ',') fail(failure_number::syntax_error);
    ++source_.position;
    (void)read_pair_part();
    move_to_item();
    if (byte() != ')') fail(failure_number::syntax_error);
    ++source_.position;
    return first;
  }

  Target read_pair_part() {
    move_to_item();
    const char c = byte();
    if (c == ',' || c == ')' || c == '/' || c == '(') fail(failure_number::syntax_error);
    bool ignored = false;
    return read_scalar(ignored);
  }

  Source& source_;
};

template <typename Target>
void scan_field_of(std::string_view field, int count, Target* targets) {
  FieldSource source(field);
  Scanner<FieldSource, Target>(source).run(0, false, count, targets);
}

template <typename Target>
void scan_channel_of(RecordReader& input, int count, Target* targets) {
  ChannelSource source(input);
  Scanner<ChannelSource, Target>(source).run(0, false, count, targets);
}

}  // namespace

void scan_field(std::string_view field, int count, std::int32_t* targets) {
  scan_field_of(field, count, targets);
}
void scan_field(std::string_view field, int count, decimal::ValueCell* targets) {
  scan_field_of(field, count, targets);
}
void scan_field_from(std::string_view field, std::size_t position, int done, int count,
                     double* targets) {
  FieldSource source(field);
  source.position = position;
  Scanner<FieldSource, double>(source).run(done, done > 0, count, targets);
}
void scan_channel(RecordReader& input, int count, double* targets) {
  scan_channel_of(input, count, targets);
}
void scan_channel(RecordReader& input, int count, std::int32_t* targets) {
  scan_channel_of(input, count, targets);
}

}  // namespace gradpack::scan
