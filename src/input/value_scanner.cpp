/*
 * Hands each request to the scan templates, which store the values straight into the caller's
 * targets; only fields of doubles get a fast first pass before the general scan.
 */
#include "input/value_scanner.h"

#include <cstddef>

#include "input/scan_fast.h"
#include "input/scan_general.h"

namespace gradpack {

void read_values(RecordReader& input, int count, double* targets) {
  scan::scan_channel(input, count, targets);
}

void read_values(RecordReader& input, int count, std::int32_t* targets) {
  scan::scan_channel(input, count, targets);
}

void parse_values(std::string_view field, int count, double* targets) {
  std::size_t stopped_at = 0;
  const int done = scan::scan_reals_ahead(field, count, targets, stopped_at);
  // The general scan resumes at stopped_at with `done` values already stored, so no value is read
  // twice.
  if (done < count) scan::scan_field_from(field, stopped_at, done, count, targets);
}

void parse_values(std::string_view field, int count, std::int32_t* targets) {
  scan::scan_field(field, count, targets);
}

void parse_values(std::string_view field, int count, decimal::ValueCell* targets) {
  scan::scan_field(field, count, targets);
}

bool equals_padded(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  if (a.substr(0, common) != b.substr(0, common)) return false;
  // Equal lengths leave this empty, which counts as equal; "AB" matches "AB  " but not "AB C".
  const std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
  return rest.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace gradpack
