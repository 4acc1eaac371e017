// The Hessian's value path against the exact one: a mol.hess built from the
// fuzz bytes is read by read_hessian_file (learned row layout, value cells,
// the store in the file's order), its lower triangle gathered row by row and
// rendered by put_cell_field; every field must equal render_real_exact of the
// value the standard conversion gives the same token. The first byte picks
// the atom count (1 to 4); then each value takes three bytes: its kind (hard
// cases: powers of ten such as 1e23, 1e99 and 1e-100, exponents at ±99 and
// ±100, the ends of the range, subnormals, zeros of both signs, 12-digit
// values next to a tie; 13 to 40 digits whose rest after the twelfth lies at
// the edges of the band the text's rounding leaves to the exact path, or at
// the tie, after powers of ten, twelve 9s or drawn digits; or random digits,
// 1 to 40 of them, and exponents),
// and two bytes of digits and exponent. A token that overflows must end the
// run with 64. The file is read by each set of lane steps the processor runs,
// and its triangle rendered as whole records by each record render it runs.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input/hessian_file_reader.h"
#include "lanes/lane_steps.h"
#include "output/cell_field.h"
#include "output/record_render.h"
#include "output/render_real.h"
#include "records_by_fields.h"

namespace {

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

// Hard cases as mantissa digits (a period after the first) and exponent.
struct HardCase {
  const char* digits;
  int exponent;
};
constexpr HardCase hard_cases[] = {
    {"1", 23},
    {"1", 22},
    {"1", 99},
    {"1", 98},
    {"1", -100},
    {"1", -101},
    {"9.99999999999", 98},
    {"9.99999999999", 99},
    {"9.99999999999", -100},
    {"1", 100},
    {"1", -99},
    {"1", 307},
    {"1", 308},
    {"1", -307},
    {"1", -308},
    {"9.99999999999", -308},
    {"1.79769313486", 308},
    {"1.79769313487", 308},
    {"1.7976931348623157", 308},
    {"2.2250738585072014", -308},
    {"4.9406564584124654", -324},
    {"2.4703282292062328", -324},
    {"1", -310},
    {"0", 0},
    {"0.00000000000", 99},
    {"1.00000000000", 0},
    {"1.23456789012", 5},
    {"1.234567890125", 0},
    {"1.234567890135", 0},
    {"3.814697265625", -6},
    {"9.999999999995", 0},
    {"9.9999999999995", 22},
    {"5.0000000000005", -1},
    {"1.2345678901234567", -5},
    {"8.98846567431158", 307},
};
constexpr std::size_t hard_count = sizeof hard_cases / sizeof hard_cases[0];

// A token of at most `most_digits` digits (13 to 40).
std::string token_of(Bytes& bytes, int most_digits) {
  const std::uint8_t kind = bytes.next();
  const std::uint8_t a = bytes.next();
  const std::uint8_t b = bytes.next();
  std::string mantissa;
  int exponent = 0;
  if (kind < 80) {
    const HardCase& hard = hard_cases[kind % hard_count];
    mantissa = hard.digits;
    exponent = hard.exponent;
  } else if (kind < 128) {
    // 13 to 40 digits whose rest after the twelfth lies at or next to an
    // edge of the band where the text's rounding is not taken, or at the
    // tie: twelve leading digits (a power of ten, twelve 9s or drawn), five
    // more from the edges, then up to 23 more, zeros, nines or drawn.
    constexpr const char* edges[] = {"49983", "49984", "49985", "49999", "50000", "50001", "50015",
                                     "50016", "50017", "00000", "99999", "00001", "49990", "50010"};
    std::uint64_t state = (std::uint64_t{a} << 8 | b) * 0xD1B54A32D192ED03ULL + kind;
    auto draw = [&state](int range) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(range));
    };
    const int lead = kind % 4;
    for (int i = 0; i < 12; ++i) {
      const int digit = lead == 0 ? (i == 0 ? 1 : 0) : lead == 1 ? 9 : draw(10);
      mantissa.push_back(static_cast<char>('0' + (i == 0 && digit == 0 ? 1 : digit)));
    }
    const int edge = draw(static_cast<int>(sizeof edges / sizeof edges[0]));
    const int cut = draw(6);  // 13 to 17 digits: the edge cut short
    const int more = cut < 5 ? 0 : draw(most_digits - 16);
    mantissa.append(edges[edge], static_cast<std::size_t>(cut < 5 ? cut + 1 : 5));
    const int tail = draw(3);
    for (int i = 0; i < more; ++i) {
      mantissa.push_back(tail == 0 ? '0' : tail == 1 ? '9' : static_cast<char>('0' + draw(10)));
    }
    mantissa.insert(1, ".");
    const int reach = b & 3;
    exponent = reach == 0   ? draw(199) - 99
               : reach == 1 ? draw(21) - 10
                            : draw(40) + 280 - (b & 4 ? 600 : 0);
  } else {
    // 1 to 40 digits drawn from the bytes; exponents mostly small, now and
    // then near either end of the range.
    const int digits = a % most_digits + 1;
    std::uint64_t state = (std::uint64_t{a} << 8 | b) * 0x9E3779B97F4A7C15ULL + kind;
    for (int i = 0; i < digits; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      mantissa.push_back(static_cast<char>('0' + (state >> 60) % 10));
      if (i == 0 && digits > 1) mantissa.push_back('.');
    }
    const int reach = kind & 3;
    exponent = reach == 0   ? b % 330 - 165
               : reach == 1 ? b % 24 - 12
                            : (b % 40 - 20) + (b & 1 ? 300 : -310);
  }
  if (mantissa.find('.') == std::string::npos) mantissa.insert(1, ".0");
  char text[64];
  std::snprintf(text, sizeof text, "%s%sE%c%02d", (kind & 0x40) != 0 ? "-" : "", mantissa.c_str(),
                exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  return text;
}

// The triangle's stream as whole records, by the record render of each set
// this processor runs, against the same records field by field.
void check_record_renders(const std::vector<gradpack::decimal::ValueCell>& stream,
                          const char* steps) {
  using namespace gradpack;
  const std::size_t records = stream.size() / cells_per_record;
  const std::string want = records_by_fields(stream);
  for (const lanes::LaneSteps* set : lanes::built_lane_steps()) {
    if (!set->runs_here()) continue;
    std::string got(records * record_width + record_render_overrun, ' ');
    render_records(*set, stream.data(), records, got.data());
    got.resize(records * record_width);
    if (got != want) {
      std::fprintf(stderr, "the %s record render (%s steps) differs from the fields:\n%s\n%s\n",
                   set->name, steps, got.c_str(), want.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gradpack;
  fuzz::prepare_harness();
  if (size == 0) return 0;
  Bytes bytes{data, size};
  const int natoms = bytes.next() % 4 + 1;
  const int order = 3 * natoms;

  // A row line's values stand in its characters 10 to 200: five of 40
  // digits do not fit there, three (the one block of a single atom) do.
  const int most_digits = natoms == 1 ? 40 : 30;
  // The full matrix's tokens, row by row; every row line of a block gets its
  // values right-aligned in fields one blank wider than the longest token.
  std::vector<std::string> tokens(static_cast<std::size_t>(order * order));
  std::size_t width = 0;
  for (std::string& token : tokens) {
    token = token_of(bytes, most_digits);
    if (token.size() > width) width = token.size();
  }
  ++width;
  std::string file = "$hessian\n" + std::to_string(order) + "\n";
  for (int first = 0; first < order; first += 5) {
    const int last = first + 5 < order ? first + 5 : order;
    file += "header\n";
    for (int row = 0; row < order; ++row) {
      char label[16];
      std::snprintf(label, sizeof label, "%9d", row + 1);
      file += label;
      for (int column = first; column < last; ++column) {
        const std::string& token = tokens[static_cast<std::size_t>(row * order + column)];
        file += std::string(width - token.size(), ' ') + token;
      }
      file += '\n';
    }
  }
  fuzz::write_scratch_file("mol.hess", file);

  // The exact path: each kept token by the standard conversion, rendered
  // from multiword arithmetic; an overflow anywhere must end the read with 64.
  bool overflows = false;
  std::vector<double> exact(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    const char* from = token.c_str();
    const std::from_chars_result result = std::from_chars(from, from + token.size(), exact[i]);
    if (result.ec == std::errc::result_out_of_range) {
      // Overflow, or an underflow that reads as zero.
      const char* e = std::strchr(from, 'E');
      if (std::atoi(e + 1) > 0) overflows = true;
      exact[i] = 0.0;
    } else if (result.ec != std::errc{} || result.ptr != from + token.size()) {
      std::fprintf(stderr, "token %s not read by the standard conversion\n", from);
      std::abort();
    }
  }

  // Read by each set of lane steps this processor runs.
  for (const lanes::LaneSteps* steps : lanes::built_lane_steps()) {
    if (!steps->runs_here()) continue;
    const lanes::LaneStepsForced forced(*steps);
    HessianBlocks read(nullptr, 0);
    const int status = fuzz::status_of([&] { read = read_hessian_file(natoms); });
    if (overflows != (status == 64) || (status != 0 && status != 64)) {
      std::fprintf(stderr, "status %d (%s steps), overflow expected: %d\n", status, steps->name,
                   overflows ? 1 : 0);
      std::abort();
    }
    if (status == 0) {
      std::vector<decimal::ValueCell> cells(static_cast<std::size_t>(order));
      std::vector<decimal::ValueCell> stream;
      for (int row = 1; row <= order; ++row) {
        read.gather(row, 0, static_cast<std::size_t>(row), cells.data());
        stream.insert(stream.end(), cells.begin(), cells.begin() + row);
        for (int column = 0; column < row; ++column) {
          char by_cell[field_width];
          char by_exact[field_width];
          put_cell_field(cells[static_cast<std::size_t>(column)], by_cell);
          render_real_exact(exact[static_cast<std::size_t>((row - 1) * order + column)], by_exact);
          if (std::memcmp(by_cell, by_exact, field_width) != 0) {
            std::fprintf(stderr, "token %s (%s steps): %.20s, exact %.20s\n",
                         tokens[static_cast<std::size_t>((row - 1) * order + column)].c_str(),
                         steps->name, by_cell, by_exact);
            std::abort();
          }
        }
      }
      check_record_renders(stream, steps->name);
    }
    fuzz::release_run_storage();
  }
  return 0;
}
