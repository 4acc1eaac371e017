#pragma once

#include <cstddef>
#include <cstdint>

#include "decimal/value_cell.h"
#include "output/results_layout.h"

namespace gradpack {

// One write statement to the results channel: values in order, `per_record`
// fields to a record. Record breaks depend only on how many values the
// statement has taken; finishing ends the last record (an empty one when no
// value came). A device, pipe or FIFO has each record as soon as it is whole;
// a regular file's records wait in the results block until the run next
// opens, reads or closes an input, the block is full, the results channel is
// closed or the run ends.
class ValueStatement {
 public:
  explicit ValueStatement(int per_record);
  ValueStatement(const ValueStatement&) = delete;
  ValueStatement& operator=(const ValueStatement&) = delete;

  void put(double value);
  // The values in order, as put one by one would take them; whole records
  // are built straight into the results block (the Hessian's stream).
  void put(const double* values, std::size_t count);
  void put(decimal::ValueCell cell);
  void put(const decimal::ValueCell* cells, std::size_t count);
  void finish();

 private:
  template <typename Value>
  void put_one(Value value);
  template <typename Value>
  void put_many(const Value* values, std::size_t count);

  void start_record();
  void end_record();

  int per_record_;
  int fields_ = 0;
  char* cursor_ = nullptr;
};

void write_energy_record(double energy);
void write_gradient_record(decimal::ValueCell x, decimal::ValueCell y, decimal::ValueCell z);
void write_polar_records();
// Obtains the 9·natoms zeros of the dipole derivatives, then writes them.
void write_ddip_records(std::int32_t natoms);
// Writes the lower triangle of a matrix of `order` rows as one stream, row
// i's elements 1 … i then row i + 1's, three values to a record. The rows
// are gathered piece by piece into a small staging row just before they are
// written: gather_row(i, first, count, cells) puts row i's cells of columns
// first + 1 … first + count into cells[0, count).
template <typename GatherRow>
void write_hessian_records(std::int64_t order, const GatherRow& gather_row) {
  constexpr std::int64_t staging_size = 320;
  decimal::ValueCell staging[staging_size];
  ValueStatement statement(
      static_cast<int>(results_layout::per_record(results_layout::Section::hessian)));
  for (std::int64_t row = 1; row <= order; ++row) {
    for (std::int64_t first = 0; first < row; first += staging_size) {
      const std::int64_t count = row - first < staging_size ? row - first : staging_size;
      gather_row(row, first, static_cast<std::size_t>(count), staging);
      statement.put(staging, static_cast<std::size_t>(count));
    }
  }
  statement.finish();
}

}  // namespace gradpack
