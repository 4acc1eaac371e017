#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gradpack::testing {

// A mol.engrad in the usual layout: seven comment lines, the energy, three
// comment lines, one component per line, and a trailing section.
std::string engrad_text(double energy, const std::vector<double>& components);

// A mol.hess for a matrix of `order` rows: sections before the "$hessian"
// marker, the order line, blocks of five columns with header lines and row
// lines of a 7-wide index and %19.10E values, and a section after it.
std::string hess_text(int order, const std::function<double(int row, int column)>& element);

// The element values the fixtures use: distinct for every position.
double sample_element(int row, int column);
double sample_component(int index);

// The sample gradient components of `natoms` atoms.
std::vector<double> sample_components(int natoms);

// mol.engrad (and, unless `with_hessian` is false, mol.hess) of the sample
// values for `natoms` atoms, written into `directory`.
void write_sample_inputs(const std::string& directory, int natoms, bool with_hessian = true);

// Runs the child as the unprivileged user `nobody` when the tests run as
// root, who may write any file regardless of its permission bits.
void run_as_ordinary_user();

// The whole results file of a complete second-derivative run over the sample
// values (`natoms` atoms), or of a first-derivative run when `second` is false.
std::string expected_results(int natoms, bool second);

}  // namespace gradpack::testing
