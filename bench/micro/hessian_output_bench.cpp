// The Hessian's output pass as a run makes it: a triangle of decimal cells
// (eleven digits, as %19.10E rows give them) stored in the file's order,
// gathered row by row, rendered and handed to a regular file in blocks, by
// each set's record render.
// Built the same way against an earlier tree, it times the earlier pass.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "decimal/cell_rules.h"
#include "eleven_digit_cells.h"
#include "failure/io_runtime/channels.h"
#include "input/hessian_blocks.h"
#include "lanes/lane_steps.h"
#include "output/results_writer.h"

namespace {

using gradpack::decimal::ValueCell;

std::vector<ValueCell> decimal_triangle(std::int64_t order) {
  return eleven_digit_cells(static_cast<std::size_t>(gradpack::HessianBlocks::cell_count(order)));
}

void BM_HessianOutputPass(benchmark::State& state, const gradpack::lanes::LaneSteps* set) {
  if (!set->runs_here()) {
    state.SkipWithError("this processor lacks the set");
    return;
  }
  const gradpack::lanes::LaneStepsForced forced(*set);
  const std::int64_t order = state.range(0);
  std::vector<ValueCell> cells = decimal_triangle(order);
  const gradpack::HessianBlocks blocks(cells.data(), order);
  char pattern[] = "/tmp/gradpack-output-bench-XXXXXX";
  ::close(::mkstemp(pattern));
  for (auto _ : state) {
    gradpack::open_channel(gradpack::results_channel, pattern, gradpack::Disposition::replace);
    gradpack::write_hessian_records(
        order, [&blocks](std::int64_t row, std::int64_t first, std::size_t count, ValueCell* out) {
          blocks.gather(row, first, count, out);
        });
    gradpack::close_channel(gradpack::results_channel);
  }
  ::unlink(pattern);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}

// By each set of lane steps this build has (the run takes the widest the
// processor runs).
[[maybe_unused]] const bool registered = [] {
  for (const gradpack::lanes::LaneSteps* set : gradpack::lanes::built_lane_steps()) {
    benchmark::RegisterBenchmark((std::string("BM_HessianOutputPass/") + set->name).c_str(),
                                 BM_HessianOutputPass, set)
        ->Arg(600)
        ->Arg(3000)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
