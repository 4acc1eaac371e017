// The gradient's components as a run reads them, one fixed-point number a
// record (3,000 records, as for 1,000 atoms): by the value scanner, as every
// record was read before, and by the fixed-point reading that takes such a
// record in place (the value scanner only for a record it leaves).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "failure/io_runtime/channels.h"
#include "input/fixed_point_record.h"
#include "input/record_reader.h"
#include "input/value_scanner.h"

namespace {

constexpr int component_count = 3000;

// A file of the components, its name kept for the process and the file
// removed at its exit. The name is a plain array: a string destroyed at exit
// before the removal ran would leave the file behind.
const char* components_file() {
  static char name[] = "/tmp/gradpack-gradient-bench-XXXXXX";
  static const bool written = [] {
    const int fd = ::mkstemp(name);
    std::mt19937_64 random(3);
    std::string text;
    for (int i = 0; i < component_count; ++i) {
      char line[32];
      const double value = std::uniform_real_distribution<double>(-0.1, 0.1)(random);
      std::snprintf(line, sizeof line, "%21.12f\n", value);
      text += line;
    }
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
    std::atexit([] { ::unlink(name); });
    return true;
  }();
  (void)written;
  return name;
}

template <typename ReadOne>
void read_components(benchmark::State& state, ReadOne read_one) {
  const char* const name = components_file();
  for (auto _ : state) {
    gradpack::open_channel(gradpack::input_channel, name, gradpack::Disposition::old);
    {
      gradpack::RecordReader input(gradpack::input_channel);
      double sum = 0;
      for (int i = 0; i < component_count; ++i) sum += read_one(input);
      benchmark::DoNotOptimize(sum);
    }
    gradpack::close_channel(gradpack::input_channel);
  }
  state.SetItemsProcessed(state.iterations() * component_count);
}

void BM_GradientRecords_ValueScanner(benchmark::State& state) {
  read_components(state, [](gradpack::RecordReader& input) {
    double value = 0;
    gradpack::read_values(input, 1, &value);
    return value;
  });
}
BENCHMARK(BM_GradientRecords_ValueScanner);

void BM_GradientRecords_FixedPoint(benchmark::State& state) {
  gradpack::FixedPointRecords records;
  read_components(state, [&records](gradpack::RecordReader& input) {
    double value = 0;
    gradpack::decimal::ValueCell cell{};
    if (!records.take(input, value, cell)) gradpack::read_values(input, 1, &value);
    return value;
  });
}
BENCHMARK(BM_GradientRecords_FixedPoint);

}  // namespace
