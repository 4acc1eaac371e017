/*
 * Builds one diagnostic line in the caller's buffer from the words failure_kind gives, and leaves
 * the writing to the caller.
 */
#include "failure/reporting/diagnostic.h"

#include "failure/reporting/failure_table.h"

namespace gradpack {

void append_diagnostic_line(TextBuffer& out, FailureNumber number, int channel,
                            std::string_view label) {
  const FailureKind kind = failure_kind(number);
  out.append(diagnostic_prefix);
  out.append(": ");
  out.append(kind.severity);
  out.append(" (");
  out.append_decimal(numeric_value(number));
  out.append("): ");
  std::string_view message = kind.message;
  for (std::size_t i = 0; i < message.size(); ++i) {
    // A '%' that ends the message or precedes another letter is copied as it stands; the length
    // test prevents a read past the end.
    if (message[i] == '%' && i + 1 < message.size() && message[i + 1] == 'd') {
      out.append_decimal(channel);
      ++i;
    } else if (message[i] == '%' && i + 1 < message.size() && message[i + 1] == 's') {
      out.append(label);
      ++i;
    } else {
      out.append(message[i]);
    }
  }
  out.append('\n');
}

}  // namespace gradpack
