// render_real against std::to_chars(scientific, 11) and snprintf("%.11e") on
// the same values: Hessian-like magnitudes and random bit patterns.

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "output/render_real.h"

namespace {

constexpr std::size_t value_count = 4096;
constexpr std::size_t stride = 32;  // room for every text below and its terminator

// Magnitudes 1e-6 to 1e1 spread evenly over the decades, random signs and
// full random significands.
const std::vector<double>& hessian_like() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> decade(-6.0, 1.0);
    std::vector<double> out(value_count);
    for (double& value : out) {
      // The binade from 10^u, the significand and the sign from the generator.
      constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;
      auto bits = std::bit_cast<std::uint64_t>(std::pow(10.0, decade(random))) & ~fraction_mask;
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
    for (double& value : out) value = std::bit_cast<double>(random());
    return out;
  }();
  return values;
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
  std::to_chars(out, out + stride, value, std::chars_format::scientific, 11);
}

void snprintf_11(double value, char* out) { std::snprintf(out, stride, "%.11e", value); }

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
BENCHMARK_CAPTURE(BM_render_real, random_bits, random_bits);
BENCHMARK_CAPTURE(BM_to_chars, random_bits, random_bits);
BENCHMARK_CAPTURE(BM_snprintf, random_bits, random_bits);

}  // namespace
