#include "input/hessian_file_reader.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "failure/io_runtime/channels.h"
#include "failure/io_runtime/storage.h"
#include "input/atom_coordinates.h"
#include "input/record_reader.h"
#include "input/row_layout.h"
#include "input/value_scanner.h"
#include "lanes/byte_words.h"

namespace gradpack {
namespace {

constexpr std::string_view hessian_marker = "$hessian";
constexpr std::size_t marker_field_width = 80;
// A row line's values stand in its characters 10 to 200.
constexpr std::size_t row_values_begin = 9;
constexpr std::size_t row_values_end = 200;

void find_marker(RecordReader& input) {
  char line[marker_field_width];
  do {
    input.read_line(line, marker_field_width);
  } while (!equals_padded(std::string_view(line, marker_field_width), hessian_marker));
}

std::string_view row_values_field(std::string_view record) {
  const std::size_t begin = record.size() < row_values_begin ? record.size() : row_values_begin;
  return record.substr(begin, row_values_end - row_values_begin);
}

// Whether the nine bytes before a row's values hold a line feed: eight of
// them tested at once in a word, where a line feed becomes a zero byte.
bool label_holds_line_feed(const char* text) {
  static_assert(row_values_begin == 9);
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  using namespace lanes::byte_words;
  return zero_bytes(word ^ each_byte('\n')) != 0 || text[8] == '\n';
}

// Reads the next row line by the learned layout without searching for its
// end: the line feed is checked where the layout puts it. False, with
// nothing taken, when the record is not of that layout; what `values` then
// holds is not to be used.
bool read_row_by_layout(RecordReader& input, const scan::RowLayout& layout, int count, int kept,
                        decimal::ValueCell* values) {
  const std::size_t field_size = layout.field_size();
  const std::size_t length = row_values_begin + field_size;
  // Past the row values' end the record is cut, and its end unknown.
  if (field_size == 0 || length > row_values_end) return false;
  const char* const record = input.predicted_record(length);
  // The layout refuses a line feed among the field's bytes.
  if (record == nullptr || label_holds_line_feed(record) ||
      !layout.scan(std::string_view(record + row_values_begin, field_size), count, values, kept)) {
    return false;
  }
  input.take_predicted_record(length);
  return true;
}

}  // namespace

HessianBlocks read_hessian_file(std::int32_t natoms) {
  const std::int64_t order = natoms > 0 ? std::int64_t{coordinates_per_atom} * natoms : 0;
  // The full matrix must be representable even though only its lower
  // triangle is kept.
  (void)storage_byte_count({order, order}, 8);
  // That check ends the run with 179 unless order² · 8 fits in 64 bits, so
  // the triangle's count below cannot overflow.
  auto* cells = static_cast<decimal::ValueCell*>(
      obtain_storage(storage_byte_count({HessianBlocks::cell_count(order)}, 8)));
  const HessianBlocks hessian(cells, order);

  open_channel(input_channel, hessian_file_name, Disposition::old);
  {
    RecordReader input(input_channel);
    scan::RowLayout layout;
    find_marker(input);
    input.skip_record();
    constexpr std::int64_t width = HessianBlocks::block_width;
    const auto blocks = static_cast<std::int32_t>((order + width - 1) / width);
    for (std::int32_t block = 1; block <= blocks; ++block) {
      const std::int64_t first = width * (block - 1) + 1;
      const std::int64_t last = block == blocks ? order : width * block;
      const int count = static_cast<int>(last - first + 1);
      input.skip_record();
      decimal::ValueCell* destination = hessian.block_cells(block - 1);
      for (std::int64_t row = 1; row <= order; ++row) {
        // Every element is read once, so what an empty value leaves in place
        // is the zero the matrix started with. Elements above the diagonal are
        // parsed and checked like the others, then dropped.
        const int kept = row < first ? 0 : (row < last ? static_cast<int>(row - first + 1) : count);
        // The learned layout's values go straight into the store; a row it
        // declines (having assigned some of them, perhaps) is read whole
        // again, by the general rules, its values copied over once.
        if (!read_row_by_layout(input, layout, count, kept, destination)) {
          layout.parse_declined(row_values_field(input.take_record()), count, destination, kept);
        }
        destination += kept;
      }
    }
  }
  close_channel(input_channel);
  return hessian;
}

}  // namespace gradpack
