// The record renders by set of lane steps on their own (field by field for
// a set without one): a staging row's worth of decimal
// cells (eleven digits, as %19.10E rows give them, both signs) rendered as
// whole records into a buffer, the step the Hessian's output pass repeats.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decimal/cell_rules.h"
#include "decimal/value_cell.h"
#include "eleven_digit_cells.h"
#include "lanes/lane_steps.h"
#include "output/record_render.h"

namespace {

using gradpack::decimal::ValueCell;

constexpr std::size_t records = 100;

std::vector<ValueCell> decimal_cells() {
  return eleven_digit_cells(records * gradpack::cells_per_record);
}

void BM_RecordRender(benchmark::State& state, const gradpack::lanes::LaneSteps* render) {
  if (!render->runs_here()) {
    state.SkipWithError("this processor lacks the set");
    return;
  }
  const std::vector<ValueCell> cells = decimal_cells();
  std::vector<char> out(records * gradpack::record_width + gradpack::record_render_overrun);
  for (auto _ : state) {
    gradpack::render_records(*render, cells.data(), records, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records));
}

[[maybe_unused]] const bool registered = [] {
  for (const gradpack::lanes::LaneSteps* render : gradpack::lanes::built_lane_steps()) {
    benchmark::RegisterBenchmark((std::string("BM_RecordRender/") + render->name).c_str(),
                                 BM_RecordRender, render);
  }
  return true;
}();

}  // namespace
