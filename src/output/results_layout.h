#pragma once

#include <cstddef>
#include <cstdint>

#include "decimal/field_digits.h"

// The layout of the results file, in one place: the field, the records and
// the sections in their order. The writer, the test fixtures that build
// whole files and the benchmarks derive from it; the tests' worked examples
// are written out on their own so that a wrong description cannot pass.
namespace gradpack::results_layout {

// A field: a lead ("  0." or " -0."), the digits, then the exponent ("D+ee",
// or "+eee" from 10^100 on).
inline constexpr std::size_t field_lead_width = 4;
inline constexpr std::size_t field_digits = decimal::field_digits;
inline constexpr std::size_t field_exponent_width = 4;
inline constexpr std::size_t field_width = 20;
static_assert(field_lead_width + field_digits + field_exponent_width == field_width,
              "the lead, the digits and the exponent fill the field exactly");

// A record: its fields, nothing between them, and one line feed.
constexpr std::size_t record_bytes(std::size_t fields) { return fields * field_width + 1; }

// The sections in their order. The energy record holds the energy and three
// zeros; every other section holds its values three to a record.
enum class Section { energy, gradient, polarizability, dipole_derivatives, hessian };

inline constexpr Section sections_in_order[] = {Section::energy, Section::gradient,
                                                Section::polarizability,
                                                Section::dipole_derivatives, Section::hessian};

constexpr bool second_derivative_only(Section section) {
  return section != Section::energy && section != Section::gradient;
}

inline constexpr std::size_t energy_values_per_record = 4;
inline constexpr std::size_t values_per_record = 3;

constexpr std::size_t per_record(Section section) {
  return section == Section::energy ? energy_values_per_record : values_per_record;
}

inline constexpr std::size_t polarizability_values = 6;
// x, y and z: the gradient's values per atom, and the Hessian's rows per atom.
inline constexpr std::int64_t components_per_atom = 3;

// 9·N zeros, three dipole components for each of the 3N coordinates; N ≤ 0
// counting as none.
constexpr std::int64_t dipole_derivative_values(std::int64_t natoms) {
  return natoms > 0 ? components_per_atom * components_per_atom * natoms : 0;
}

// The lower triangle of a matrix of `order` rows, `order` ≤ 0 counting as none.
constexpr std::int64_t lower_triangle_values(std::int64_t order) {
  return order > 0 ? order * (order + 1) / 2 : 0;
}

// The values of `section` in a run over `natoms` atoms, N ≤ 0 counting as
// none: 4, 3N, 6, 9N and the lower triangle of the order-3N Hessian.
constexpr std::int64_t section_values(Section section, std::int64_t natoms) {
  const std::int64_t atoms = natoms > 0 ? natoms : 0;
  switch (section) {
    case Section::energy:
      return static_cast<std::int64_t>(energy_values_per_record);
    case Section::gradient:
      return components_per_atom * atoms;
    case Section::polarizability:
      return static_cast<std::int64_t>(polarizability_values);
    case Section::dipole_derivatives:
      return dipole_derivative_values(atoms);
    case Section::hessian:
      return lower_triangle_values(components_per_atom * atoms);
  }
  return 0;
}

// One statement of `values` values, k to a record: ⌈values / k⌉ records, or
// one empty record when there is no value.
constexpr std::int64_t statement_records(std::int64_t values, std::size_t k) {
  const auto per = static_cast<std::int64_t>(k);
  return values > 0 ? (values + per - 1) / per : 1;
}

// The records of `section`: one statement per atom for the gradient (so
// none for N ≤ 0), one statement for every other section; for N ≥ 1 that is
// 1, N, 2, 3N and N(3N + 1)/2.
constexpr std::int64_t section_records(Section section, std::int64_t natoms) {
  if (section == Section::gradient) return natoms > 0 ? natoms : 0;
  return statement_records(section_values(section, natoms), per_record(section));
}

// Every record is its fields and one line feed.
constexpr std::int64_t section_bytes(Section section, std::int64_t natoms) {
  return section_values(section, natoms) * static_cast<std::int64_t>(field_width) +
         section_records(section, natoms);
}

// `count` summed over the sections a run writes: the second-derivative
// sections only when `second_derivatives`.
template <typename Count>
constexpr std::int64_t over_written_sections(bool second_derivatives, Count count) {
  std::int64_t sum = 0;
  for (Section section : sections_in_order) {
    if (second_derivatives || !second_derivative_only(section)) sum += count(section);
  }
  return sum;
}

// The records of the whole file: 1 + N, and in a second-derivative run
// 1 + N + 2 + 3N + N(3N + 1)/2.
constexpr std::int64_t record_count(std::int64_t natoms, bool second_derivatives) {
  return over_written_sections(
      second_derivatives, [natoms](Section section) { return section_records(section, natoms); });
}

constexpr std::int64_t file_bytes(std::int64_t natoms, bool second_derivatives) {
  return over_written_sections(
      second_derivatives, [natoms](Section section) { return section_bytes(section, natoms); });
}

}  // namespace gradpack::results_layout
