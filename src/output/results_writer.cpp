#include "output/results_writer.h"

#include <type_traits>

#include "failure/io_runtime/results_buffer.h"
#include "failure/io_runtime/storage.h"
#include "output/cell_field.h"
#include "output/record_render.h"
#include "output/render_real.h"
#include "output/results_layout.h"

namespace gradpack {

using results_layout::record_bytes;
using results_layout::Section;

ValueStatement::ValueStatement(int per_record) : per_record_(per_record) { start_record(); }

void ValueStatement::start_record() {
  fields_ = 0;
  // Room for a full record is reserved up front, so put_one needs no space check; a short last
  // record publishes only what was written.
  cursor_ = output_space(record_bytes(static_cast<std::size_t>(per_record_)));
}

void ValueStatement::end_record() {
  *cursor_++ = '\n';
  publish_output(cursor_);
}

namespace {

inline void render(double value, char* field) { render_real(value, field); }
inline void render(decimal::ValueCell cell, char* field) { put_cell_field(cell, field); }

// Records of three cells rendered a few at a time by the record render of
// the run's set of lane steps, each published as soon as it and the few
// beside it are built: a stream takes each by its own write before the next
// is rendered.
static_assert(record_render_overrun <= output_block_slack,
              "a record render's scratch stays within the room past the results block");

void put_whole_records(const decimal::ValueCell* cells, std::size_t records, char* cursor) {
  constexpr std::size_t records_per_step = 32;
  const lanes::LaneSteps& steps = lanes::lane_steps();
  const std::size_t step = output_by_record() ? 1 : records_per_step;
  while (records > 0) {
    const std::size_t now = records < step ? records : step;
    render_records(steps, cells, now, cursor);
    cells += now * cells_per_record;
    cursor += now * record_width;
    records -= now;
    publish_output(cursor);
  }
}

}  // namespace

template <typename Value>
void ValueStatement::put_one(Value value) {
  // A full record is closed only when another value arrives, so six values at three to a record
  // give two records and no empty third.
  if (fields_ == per_record_) {
    end_record();
    start_record();
  }
  render(value, cursor_);
  cursor_ += field_width;
  ++fields_;
}

void ValueStatement::put(double value) { put_one(value); }

void ValueStatement::put(decimal::ValueCell cell) { put_one(cell); }

void ValueStatement::put(const double* values, std::size_t count) { put_many(values, count); }

void ValueStatement::put(const decimal::ValueCell* cells, std::size_t count) {
  put_many(cells, count);
}

template <typename Value>
void ValueStatement::put_many(const Value* values, std::size_t count) {
  // An open record that holds some fields is filled value by value.
  for (; count > 0 && fields_ != 0 && fields_ < per_record_; --count) put_one(*values++);
  if (count == 0) return;
  if (fields_ == per_record_) {
    end_record();
    start_record();
  }
  if (fields_ == 0 && count > static_cast<std::size_t>(per_record_)) {
    // Every record that a later value follows is whole: those go straight
    // into the block, each published as soon as it is complete. The last
    // one stays open, for the statement's end or its next piece to close.
    const std::size_t per_record = static_cast<std::size_t>(per_record_);
    const std::size_t record_size = record_bytes(per_record);
    const std::size_t records_per_block = output_block_size / record_size;
    for (std::size_t whole = (count - 1) / per_record; whole > 0;) {
      const std::size_t batch = whole < records_per_block ? whole : records_per_block;
      char* cursor = output_space(batch * record_size);
      if constexpr (std::is_same_v<Value, decimal::ValueCell>) {
        if (per_record == cells_per_record) {
          put_whole_records(values, batch, cursor);
          values += batch * per_record;
          whole -= batch;
          count -= batch * per_record;
          continue;
        }
      }
      for (std::size_t record = 0; record < batch; ++record) {
        for (std::size_t field = 0; field < per_record; ++field) {
          render(values[field], cursor);
          cursor += field_width;
        }
        *cursor++ = '\n';
        values += per_record;
        publish_output(cursor);
      }
      whole -= batch;
      count -= batch * per_record;
    }
    start_record();
  }
  for (std::size_t i = 0; i < count; ++i) put_one(values[i]);
}

// Call once, after the last value: no new record is opened, so a later put would have no space
// reserved.
void ValueStatement::finish() { end_record(); }

namespace {

// A statement of `section`'s grouping.
ValueStatement statement_of(Section section) {
  return ValueStatement(static_cast<int>(results_layout::per_record(section)));
}

}  // namespace

void write_energy_record(double energy) {
  ValueStatement statement = statement_of(Section::energy);
  statement.put(energy);
  for (std::size_t i = 1; i < results_layout::energy_values_per_record; ++i) statement.put(0.0);
  statement.finish();
}

void write_gradient_record(decimal::ValueCell x, decimal::ValueCell y, decimal::ValueCell z) {
  ValueStatement statement = statement_of(Section::gradient);
  statement.put(x);
  statement.put(y);
  statement.put(z);
  statement.finish();
}

void write_polar_records() {
  const double polar[results_layout::polarizability_values] = {};
  ValueStatement statement = statement_of(Section::polarizability);
  statement.put(polar, results_layout::polarizability_values);
  statement.finish();
}

void write_ddip_records(std::int32_t natoms) {
  const std::int64_t count = results_layout::dipole_derivative_values(natoms);
  auto* ddip = static_cast<const double*>(obtain_storage(storage_byte_count({count}, 8)));
  ValueStatement statement = statement_of(Section::dipole_derivatives);
  // With no atoms the count is 0 and nothing is put, yet finish still writes one empty record, as
  // statement_records counts it.
  statement.put(ddip, static_cast<std::size_t>(count));
  statement.finish();
}

}  // namespace gradpack
