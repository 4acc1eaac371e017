// render_real against std::to_chars(scientific, 11) and snprintf("%.11e") on
// the same values: Hessian-like magnitudes and random bit patterns.

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "decimal/cell_rules.h"
#include "output/cell_field.h"
#include "output/render_real.h"

namespace {

constexpr std::size_t value_count = 4096;
// The longest text the two library converters write is 19 characters, as in "-1.79769313486e+308",
// so 20 bytes with a terminator.
constexpr std::size_t stride = 32;  // room for every text below and its terminator

// Magnitudes 1e-6 to 1e1 spread evenly over the decades, random signs and
// full random significands.
const std::vector<double>& hessian_like() {
  // Built on the first call and then shared, so each benchmark that asks for this set converts the
  // same values.
  static const std::vector<double> values = [] {
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> decade(-6.0, 1.0);
    std::vector<double> out(value_count);
    for (double& value : out) {
      // The binade from 10^u, the significand and the sign from the generator.
      constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;
      // Clearing the 52 fraction bits leaves only the power of two: for u = -0.5, 10^u is about
      // 0.316, which becomes 0.25, and the random fraction then spreads it over 0.25 to just under
      // 0.5. At the ends of the range this reaches slightly past the decades, from about 9.5e-7 to
      // just under 16.
      auto bits = std::bit_cast<std::uint64_t>(std::pow(10.0, decade(random))) & ~fraction_mask;
      // The mask leaves out bits 52 to 62, so the random bits cannot disturb the exponent chosen
      // above.
      bits |= random() & (fraction_mask | std::uint64_t{1} << 63);
      value = std::bit_cast<double>(bits);
    }
    return out;
  }();
  return values;
}

const std::vector<double>& random_bits() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(7);
    std::vector<double> out(value_count);
    // Every bit pattern can occur, so subnormals, infinities and NaNs may be among the values.
    for (double& value : out) value = std::bit_cast<double>(random());
    return out;
  }();
  return values;
}

// Values as row lines print them, %.10E (11 significant digits), magnitudes
// 1e-12 to 1e3: as decimal cells, and as their binary64 values.
struct ShortDecimals {
  std::vector<gradpack::decimal::ValueCell> cells;
  std::vector<double> values;
};

const ShortDecimals& short_decimals() {
  static const ShortDecimals decimals = [] {
    std::mt19937_64 random(11);
    // Both bounds are inclusive, so a mantissa has exactly eleven digits.
    std::uniform_int_distribution<std::uint64_t> digits(10000000000ULL, 99999999999ULL);
    std::uniform_int_distribution<int> exponent(-12, 3);
    ShortDecimals out;
    for (std::size_t i = 0; i < value_count; ++i) {
      const std::uint64_t mantissa = digits(random);
      // The mantissa is an integer, so the scale gives back its ten decimals: 12345678901 with
      // exponent -3 gets scale -13, which is 1.2345678901e-3.
      const int scale = exponent(random) - 10;
      const bool negative = (random() & 1) != 0;
      gradpack::decimal::ValueCell cell{};
      (void)gradpack::decimal::to_cell(mantissa, scale, negative, cell);
      char text[40];
      // Spells the number the cell was made from, for instance "-12345678901e-13", so that strtod
      // gives its binary64 value and both vectors describe the same number at each index.
      std::snprintf(text, sizeof text, "%s%llue%d", negative ? "-" : "",
                    static_cast<unsigned long long>(mantissa), scale);
      out.cells.push_back(cell);
      out.values.push_back(std::strtod(text, nullptr));
    }
    return out;
  }();
  return decimals;
}

const std::vector<double>& short_decimal_values() { return short_decimals().values; }

std::vector<gradpack::decimal::ValueCell> binary_cells(const std::vector<double>& values) {
  std::vector<gradpack::decimal::ValueCell> cells;
  for (double value : values) cells.push_back(gradpack::decimal::binary_cell(value));
  return cells;
}

// Each cell gets its own slot of stride bytes, so a pass over 4096 cells fills 128 KiB.
void run_cells(benchmark::State& state, const std::vector<gradpack::decimal::ValueCell>& cells) {
  std::vector<char> out(cells.size() * stride);
  for (auto _ : state) {
    char* cursor = out.data();
    for (gradpack::decimal::ValueCell cell : cells) {
      gradpack::put_cell_field(cell, cursor);
      cursor += stride;
    }
    // The buffer is never read, so these two calls keep the compiler from dropping the writes.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells.size()));
}

// The Hessian's values as the writer now gets them: short decimals as
// decimal cells, other values (random bits) as binary cells.
void BM_render_cell_short_decimals(benchmark::State& state) {
  run_cells(state, short_decimals().cells);
}
void BM_render_cell_random_bits(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count.
  static const std::vector<gradpack::decimal::ValueCell> cells = binary_cells(random_bits());
  run_cells(state, cells);
}

template <class Convert>
void run(benchmark::State& state, const std::vector<double>& values, Convert convert) {
  std::vector<char> out(values.size() * stride);
  for (auto _ : state) {
    char* cursor = out.data();
    for (double value : values) {
      convert(value, cursor);
      cursor += stride;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

void render(double value, char* out) { gradpack::render_real(value, out); }

void to_chars_11(double value, char* out) {
  // to_chars writes no terminator, unlike snprintf below.
  std::to_chars(out, out + stride, value, std::chars_format::scientific, 11);
}

void snprintf_11(double value, char* out) { std::snprintf(out, stride, "%.11e", value); }

// The set is passed as a function and called before the timed loop starts, so building it is not
// timed.
void BM_render_real(benchmark::State& state, const std::vector<double>& (*values)()) {
  run(state, values(), render);
}
void BM_to_chars(benchmark::State& state, const std::vector<double>& (*values)()) {
  run(state, values(), to_chars_11);
}
void BM_snprintf(benchmark::State& state, const std::vector<double>& (*values)()) {
  run(state, values(), snprintf_11);
}

BENCHMARK_CAPTURE(BM_render_real, hessian_like, hessian_like);
BENCHMARK_CAPTURE(BM_to_chars, hessian_like, hessian_like);
BENCHMARK_CAPTURE(BM_snprintf, hessian_like, hessian_like);
// Renders the same numbers as the cell benchmark on the next line, here from their binary64
// values.
BENCHMARK_CAPTURE(BM_render_real, short_decimals, short_decimal_values);
BENCHMARK(BM_render_cell_short_decimals);
BENCHMARK_CAPTURE(BM_render_real, random_bits, random_bits);
BENCHMARK(BM_render_cell_random_bits);
BENCHMARK_CAPTURE(BM_to_chars, random_bits, random_bits);
BENCHMARK_CAPTURE(BM_snprintf, random_bits, random_bits);

}  // namespace
