// Whole records of three cells, rendered by each set of lane steps' record
// render (or field by field where a set has none), against the
// field-by-field render: every shape of record (signs, zeros of either
// sign, two- and three-digit exponents at their ends, groups at 0, 100 and
// 999, binary cells of normal and subnormal values, NaN and the
// infinities), records in runs of any length with such a cell anywhere, and
// nothing written past a render's scratch. A set this processor lacks is
// skipped.

#include "output/record_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "decimal/value_cell.h"
#include "lane_sets_test.h"
#include "lanes/lane_steps.h"
#include "output/cell_field.h"
#include "records_by_fields.h"

namespace gradpack::testing {
namespace {

using decimal::ValueCell;

class RecordRenderOnEachSet : public LanesTest {
 protected:
  // The records of `cells` by the set's render, in calls of `step` records,
  // into a buffer whose bytes past the records and their scratch must stay
  // as they were.
  static std::string rendered(const std::vector<ValueCell>& cells, std::size_t step) {
    const std::size_t records = cells.size() / cells_per_record;
    constexpr char untouched = '\x7F';
    std::string out(records * record_width + record_render_overrun + 64, untouched);
    for (std::size_t done = 0; done < records; done += step) {
      const std::size_t now = records - done < step ? records - done : step;
      render_records(*GetParam(), cells.data() + done * cells_per_record, now,
                     out.data() + done * record_width);
    }
    const std::size_t beyond = records * record_width + record_render_overrun;
    EXPECT_EQ(out.find_first_not_of(untouched, beyond), std::string::npos)
        << "written past the scratch";
    out.resize(records * record_width);
    return out;
  }

  // The first record where two renders differ, for the message.
  static std::string first_difference(const std::string& got, const std::string& want) {
    for (std::size_t at = 0; at < want.size(); at += record_width) {
      if (got.compare(at, record_width, want, at, record_width) != 0) {
        return "record " + std::to_string(at / record_width) + ":\n" +
               got.substr(at, record_width) + want.substr(at, record_width);
      }
    }
    return "none";
  }
};

INSTANTIATE_LANE_SETS(RecordRenderOnEachSet);

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// One cell of each shape a record can hold.
std::vector<ValueCell> cells_of_every_shape() {
  std::vector<ValueCell> cells;
  const std::uint64_t twelves[] = {100000000000ULL, 999999999999ULL, 123456789012ULL,
                                   100999000100ULL};
  const int exponents[] = {-306, -100, -99, -10, -1, 0, 1, 9, 10, 99, 100, 309};
  for (const std::uint64_t twelve : twelves) {
    for (const int exponent : exponents) {
      for (const bool negative : {false, true}) {
        if (exponent == 309 && twelve > 179769313486ULL) continue;  // beyond the largest value
        cells.push_back(decimal::decimal_cell(twelve, exponent, negative));
      }
    }
  }
  cells.push_back(ValueCell{});  // the zero cell
  const double binaries[] = {-0.0,
                             1.0,
                             -76.40112345678912,
                             2.0 / 3.0,
                             1e-100,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             from_bits(0x8000126'88B70E62BULL),  // -1e-310, subnormal
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             from_bits(0xFFF8000000000001ULL),
                             from_bits(0x7FF0000000000001ULL)};  // signalling, quieted
  for (const double value : binaries) cells.push_back(decimal::binary_cell(value));
  return cells;
}

TEST_P(RecordRenderOnEachSet, EveryRecordOfEveryShapeAsTheFieldsRenderIt) {
  const std::vector<ValueCell> shapes = cells_of_every_shape();
  // Every shape in every place of a record, beside the others in turn: the
  // shapes taken three at a time, each one in each position.
  std::vector<ValueCell> cells;
  for (std::size_t a = 0; a < shapes.size(); ++a) {
    for (std::size_t b = 0; b < shapes.size(); b += 5) {
      for (std::size_t c = 0; c < shapes.size(); c += 7) {
        cells.insert(cells.end(),
                     {shapes[a], shapes[(a + b) % shapes.size()], shapes[(a + c) % shapes.size()]});
      }
    }
  }
  const std::string want = records_by_fields(cells);
  for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{9}, cells.size()}) {
    SCOPED_TRACE("records per call: " + std::to_string(step));
    const std::string got = rendered(cells, step);
    EXPECT_TRUE(got == want) << first_difference(got, want);
  }
}

// Runs of decimal cells with now and then a cell the fast steps leave to
// the fields, at every place of a run, in calls of every length.
TEST_P(RecordRenderOnEachSet, RunsOfRecordsWithAFieldByFieldCellAnywhere) {
  std::mt19937_64 random(35);
  const std::vector<ValueCell> shapes = cells_of_every_shape();
  std::vector<ValueCell> cells(3 * 2000);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint64_t twelve = 100000000000ULL + random() % 900000000000ULL;
    const int exponent = static_cast<int>(random() % 40) - 20;
    cells[i] = random() % 29 == 0 ? shapes[random() % shapes.size()]
                                  : decimal::decimal_cell(twelve, exponent, (random() & 1) != 0);
  }
  const std::string want = records_by_fields(cells);
  for (std::size_t step = 1; step <= 20; ++step) {
    SCOPED_TRACE("records per call: " + std::to_string(step));
    const std::string got = rendered(cells, step);
    EXPECT_TRUE(got == want) << first_difference(got, want);
  }
}

}  // namespace
}  // namespace gradpack::testing
