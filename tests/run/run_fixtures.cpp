#include "run_fixtures.h"

#include <unistd.h>

#include <cstdio>

#include "test_support.h"

namespace gradpack::testing {

std::string engrad_text(double energy, const std::vector<double>& components) {
  char line[64];
  std::string text = "#\n# atom count\n#\n   2\n#\n# total energy\n#\n";
  std::snprintf(line, sizeof line, "%20.12f\n", energy);
  text += line;
  text += "#\n# gradient\n#\n";
  for (double component : components) {
    std::snprintf(line, sizeof line, "%21.12f\n", component);
    text += line;
  }
  text += "#\n# coordinates\n#\n   8   0.0   0.0   0.0\n";
  return text;
}

std::string hess_text(int order, const std::function<double(int, int)>& element) {
  std::string text = "\n$job\n   frequencies\n\n$hessian_units\n   atomic\n\n$hessian\n";
  text += std::to_string(order) + "\n";
  char cell[64];
  for (int first = 1; first <= order; first += 5) {
    int last = first + 4 < order ? first + 4 : order;
    text += "       ";
    for (int column = first; column <= last; ++column) {
      std::snprintf(cell, sizeof cell, "%19d", column - 1);
      text += cell;
    }
    text += "\n";
    for (int row = 1; row <= order; ++row) {
      std::snprintf(cell, sizeof cell, "%7d", row - 1);
      text += cell;
      for (int column = first; column <= last; ++column) {
        std::snprintf(cell, sizeof cell, "%19.10E", element(row, column));
        text += cell;
      }
      text += "\n";
    }
  }
  text += "\n$frequencies\n   0.0\n$end\n";
  return text;
}

double sample_element(int row, int column) {
  // Parsed back from %19.10E, so keep 11 significant digits.
  double magnitude = row * 0.01 + column * 0.0001 + 0.000000123;
  return (row + column) % 2 == 0 ? magnitude : -magnitude;
}

double sample_component(int index) {
  return (index % 2 == 0 ? 1 : -1) * (0.001 * (index + 1) + 0.000000000123);
}

std::vector<double> sample_components(int natoms) {
  std::vector<double> components;
  for (int i = 0; i < 3 * natoms; ++i) components.push_back(sample_component(i));
  return components;
}

void write_sample_inputs(const std::string& directory, int natoms, bool with_hessian) {
  write_file(directory + "/mol.engrad", engrad_text(-76.5, sample_components(natoms)));
  if (with_hessian) {
    write_file(directory + "/mol.hess", hess_text(natoms > 0 ? 3 * natoms : 0, sample_element));
  }
}

void run_as_ordinary_user() {
  if (::geteuid() != 0) return;
  constexpr gid_t nobody = 65534;
  if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(125);
}

std::string expected_results(int natoms, bool second) {
  std::string text = record_of({-76.5, 0, 0, 0});
  for (int atom = 0; atom < natoms; ++atom) {
    text += record_of({sample_component(3 * atom), sample_component(3 * atom + 1),
                       sample_component(3 * atom + 2)});
  }
  if (!second) return text;
  text += record_of({0, 0, 0}) + record_of({0, 0, 0});
  if (natoms <= 0) return text + "\n\n";
  for (int i = 0; i < 3 * natoms; ++i) text += record_of({0, 0, 0});
  std::vector<double> stream;
  int order = 3 * natoms;
  for (int row = 1; row <= order; ++row) {
    for (int column = 1; column <= row; ++column) stream.push_back(sample_element(row, column));
  }
  for (std::size_t i = 0; i < stream.size(); i += 3) {
    text += record_of({stream[i], stream[i + 1], stream[i + 2]});
  }
  return text;
}

}  // namespace gradpack::testing
