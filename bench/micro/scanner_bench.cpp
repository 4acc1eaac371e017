// parse_values on row fields of the Hessian file: characters 10 to 200 of
// row lines holding five values of 10 significant digits and of 17 written
// "0.ddd...E-xx", the same as the generated files print them (%19.10E,
// %25.16E), and the first two through the general scanner alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "input/row_layout.h"
#include "input/scan_general.h"
#include "input/value_scanner.h"
#include "lanes/lane_steps.h"

namespace {

// A value written as a row line holds it: "0." and `digits` digits, an
// exponent letter and a signed two-digit exponent, right-aligned in `width`
// characters ("   -0.1234567890E-01").
std::string row_value(double value, int digits, int width) {
  char scientific[64];
  std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);  // -d.ddde-xx
  const char* p = scientific;
  const bool negative = *p == '-';
  if (negative) ++p;
  char mantissa[32];
  int n = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') mantissa[n++] = *p;
  }
  mantissa[n] = '\0';
  const int exponent = std::atoi(p + 1) + (value == 0.0 ? 0 : 1);
  char field[64];
  std::snprintf(field, sizeof field, "%*s%s0.%sE%c%02d", width - (negative ? 1 : 0) - 2 - n - 4, "",
                negative ? "-" : "", mantissa, exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  return field;
}

// The same value as the generated Hessian files print it, %19.10E or
// %25.16E: "   2.9429965890E-01".
std::string printed_value(double value, int digits, int width) {
  char field[64];
  std::snprintf(field, sizeof field, "%*.*E", width, digits - 1, value);
  return field;
}

// 1024 row lines (a row number and five values), each cut to the field the
// reader passes on: from character 10 to the end of the line.
std::vector<std::string> row_fields(int digits, int width, bool printed = false) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 2);
  std::vector<std::string> fields;
  for (int row = 1; row <= 1024; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%7d", row);
    std::string line = number;
    for (int k = 0; k < 5; ++k) {
      const double value = mantissa(random) * std::pow(10.0, exponent(random));
      line += printed ? printed_value(value, digits, width) : row_value(value, digits, width);
    }
    fields.push_back(line.substr(9, 191));
  }
  return fields;
}

// 1024 fields of five plain numbers of other shapes, "%.*g" with 1 to 17
// significant digits ("0.25", "-1.5e-07", "123.456"), each in a width of 24:
// what the fast path reads by the full value syntax token by token.
std::vector<std::string> plain_fields() {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 6);
  std::uniform_int_distribution<int> digits(1, 17);
  std::vector<std::string> fields;
  for (int row = 1; row <= 1024; ++row) {
    std::string line;
    for (int k = 0; k < 5; ++k) {
      char text[64];
      std::snprintf(text, sizeof text, "%24.*g", digits(random),
                    mantissa(random) * std::pow(10.0, exponent(random)));
      line += text;
    }
    fields.push_back(line);
  }
  return fields;
}

template <typename Parse>
void run(benchmark::State& state, const std::vector<std::string>& fields, Parse parse) {
  double values[5];
  std::size_t bytes = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    for (const std::string& field : fields) {
      parse(field, values);
      benchmark::DoNotOptimize(values);
      bytes += field.size();
    }
    lines += static_cast<std::int64_t>(fields.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(lines * 5);
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(lines * 5), benchmark::Counter::kIsRate);
}

// Lambdas, so that each benchmark calls its parser directly.
constexpr auto parse_whole = [](const std::string& field, double* values) {
  gradpack::parse_values(field, 5, values);
};
constexpr auto parse_general = [](const std::string& field, double* values) {
  gradpack::scan::scan_field_from(field, 0, 0, 5, values);
};

void BM_ParseValues_TypicalRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(10, 19);
  run(state, fields, parse_whole);
}

void BM_ParseValues_17DigitRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(17, 26);
  run(state, fields, parse_whole);
}

void BM_ParseValues_PrintedRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(11, 19, true);
  run(state, fields, parse_whole);
}

void BM_ParseValues_Printed17DigitRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(17, 25, true);
  run(state, fields, parse_whole);
}

void BM_ParseValues_PlainRow(benchmark::State& state) {
  static const std::vector<std::string> fields = plain_fields();
  run(state, fields, parse_whole);
}

// As the Hessian reader reads row fields, each value kept as its cell: by
// the layout learned from the field before when the field has it.
void run_rows_to_cells(benchmark::State& state, const std::vector<std::string>& fields) {
  gradpack::scan::RowLayout layout;
  gradpack::decimal::ValueCell cells[5];
  std::size_t bytes = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    for (const std::string& field : fields) {
      for (auto& cell : cells) cell = gradpack::decimal::ValueCell{};
      layout.parse(field, 5, cells, 5);
      benchmark::DoNotOptimize(cells);
      bytes += field.size();
    }
    lines += static_cast<std::int64_t>(fields.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(lines * 5);
}

void BM_RowLayout_TypicalRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(10, 19);
  run_rows_to_cells(state, fields);
}

void BM_RowLayout_17DigitRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(17, 26);
  run_rows_to_cells(state, fields);
}

void BM_RowLayout_PrintedRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(11, 19, true);
  run_rows_to_cells(state, fields);
}

void BM_RowLayout_Printed17DigitRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(17, 25, true);
  run_rows_to_cells(state, fields);
}

void BM_RowLayoutCells_PrintedRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(11, 19, true);
  run_rows_to_cells(state, fields);
}

void BM_RowLayoutCells_Printed17DigitRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(17, 25, true);
  run_rows_to_cells(state, fields);
}

void BM_GeneralScanner_TypicalRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(10, 19);
  run(state, fields, parse_general);
}

void BM_GeneralScanner_17DigitRow(benchmark::State& state) {
  static const std::vector<std::string> fields = row_fields(17, 26);
  run(state, fields, parse_general);
}

void BM_GeneralScanner_PlainRow(benchmark::State& state) {
  static const std::vector<std::string> fields = plain_fields();
  run(state, fields, parse_general);
}

// The printed rows by each set of lane steps this processor runs, side by side.
[[maybe_unused]] const bool each_set_registered = [] {
  for (const gradpack::lanes::LaneSteps* steps : gradpack::lanes::built_lane_steps()) {
    if (!steps->runs_here()) continue;
    for (const bool seventeen : {false, true}) {
      const std::string name = std::string("BM_RowLayoutBySet_") +
                               (seventeen ? "Printed17DigitRow/" : "PrintedRow/") + steps->name;
      benchmark::RegisterBenchmark(name.c_str(), [steps, seventeen](benchmark::State& state) {
        static const std::vector<std::string> typical = row_fields(11, 19, true);
        static const std::vector<std::string> long_digits = row_fields(17, 25, true);
        const gradpack::lanes::LaneStepsForced forced(*steps);
        run_rows_to_cells(state, seventeen ? long_digits : typical);
      });
    }
  }
  return true;
}();

}  // namespace

BENCHMARK(BM_ParseValues_TypicalRow);
BENCHMARK(BM_ParseValues_17DigitRow);
BENCHMARK(BM_ParseValues_PrintedRow);
BENCHMARK(BM_ParseValues_Printed17DigitRow);
BENCHMARK(BM_ParseValues_PlainRow);
BENCHMARK(BM_RowLayout_TypicalRow);
BENCHMARK(BM_RowLayout_17DigitRow);
BENCHMARK(BM_RowLayout_PrintedRow);
BENCHMARK(BM_RowLayout_Printed17DigitRow);
BENCHMARK(BM_RowLayoutCells_PrintedRow);
BENCHMARK(BM_RowLayoutCells_Printed17DigitRow);
BENCHMARK(BM_GeneralScanner_TypicalRow);
BENCHMARK(BM_GeneralScanner_17DigitRow);
BENCHMARK(BM_GeneralScanner_PlainRow);
