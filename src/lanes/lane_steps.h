#pragma once

// The steps of the value path that are written once over lanes and built
// once for each instruction set (plain C++, and on x86-64 SSSE3, AVX2 and
// AVX-512 VBMI),
// as one table per set, and the set the run takes: chosen at start from what
// the processor reports. The one header of this folder that the readers and
// the renderer include.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "decimal/value_cell.h"
#include "lanes/learned_row.h"

namespace gradpack::lanes {

// How the value scanner reads a token that is not of the printed shape, for
// the field scan: true, `value` assigned, when the full value syntax reads
// the token to a value and no other item begins in it (a not-a-number's text
// in parentheses, say), so that the scan may go on after it.
using OtherTokenReading = bool (*)(std::string_view token, double& value);

struct LaneSteps {
  const char* name;  // the set's name: "plain", "ssse3", "avx2", "avx2_pext", "avx512vbmi"
  // Whether this processor has the instructions of the set.
  bool (*runs_here)();
  // Whether the set takes a printed exponent by pext: the choice then takes
  // it only where pext is fast (pext_speed.h).
  bool exponent_by_pext;

  // Whether the token of `length` bytes at `token`, in a field that starts
  // at `field_begin`, has the printed shape, [sign]d.<digits>E<sign>dd.
  bool (*has_printed_shape)(const char* token, int length, const char* field_begin);
  // True, `value` assigned, when that token has the printed shape.
  bool (*read_printed)(const char* token, int length, const char* field_begin, double& value);
  // The field read by its learned layout (RowLayout::scan).
  bool (*scan_row)(const LearnedRow& row, std::string_view field, int count,
                   decimal::ValueCell* targets, int kept);
  // The fast path for a field of real values (scan_reals_ahead, scan_fast.h).
  int (*scan_reals_ahead)(std::string_view field, int count, double* targets,
                          std::size_t& stopped_at, OtherTokenReading read_other);
  // Writes the 12 decimal digits of `digits` (below 10^12, leading zeros
  // included) to out[0, 12); out[12, 16) is overwritten with scratch.
  void (*put_twelve_digits)(char* out, std::uint64_t digits);
  // The Hessian's records of three cells (record_shape below), built whole:
  // the records of cells[0, 3 * records) written to out[0, 61 * records)
  // from the first up to the first that holds a cell left to the field
  // render (a binary cell), and their number returned; each exponent's four
  // characters from `exponent_texts` by the cell's exponent code, the 3
  // bytes after the last record scratch. Null where the set has none: every
  // record field by field.
  std::size_t (*render_records)(const decimal::ValueCell* cells, std::size_t records,
                                const char (*exponent_texts)[4], char* out);
};

// The results record that render_records builds: three fields of a lead of
// four ("  0." or " -0."), twelve digits and an exponent of four, then a
// line feed; 64 bytes built, the last 3 scratch.
namespace record_shape {
inline constexpr int cells = 3;
inline constexpr int lead_width = 4;
inline constexpr int digits = 12;
inline constexpr int exponent_width = 4;
inline constexpr int field_width = lead_width + digits + exponent_width;
inline constexpr int record_width = cells * field_width + 1;
inline constexpr int built_width = 64;
}  // namespace record_shape

namespace choice_detail {
extern const LaneSteps* in_use;
}  // namespace choice_detail

// The set the run takes: the widest this processor runs (of the sets that
// take pext, only where pext is fast), or, in a program
// made to force one (GRADPACK_LANES, the lane_programs), that set where the
// processor runs it and the plain one elsewhere. Chosen once, at start.
inline const LaneSteps& lane_steps() { return *choice_detail::in_use; }

// Whether a processor with BMI2 of `family` (cpuid leaf 1's, the extended
// family added) runs pext in one step: AMD's and Hygon's before family 19h
// run it in microcode, hundreds of cycles. `amd_design` (whether the
// processor is AMD's or Hygon's) is asked only of families 15h to 18h,
// where it decides: each question costs a virtual machine an exit.
bool pext_is_fast(unsigned family, bool (*amd_design)());
// That for this processor: false without BMI2.
bool pext_is_fast_here();

// Every set this build has, narrowest first, the plain one first.
std::span<const LaneSteps* const> built_lane_steps();

// For the tests alone: while one lives, every step of the value path takes
// `set` in place of the chosen one.
class LaneStepsForced {
 public:
  explicit LaneStepsForced(const LaneSteps& set);
  ~LaneStepsForced();
  LaneStepsForced(const LaneStepsForced&) = delete;
  LaneStepsForced& operator=(const LaneStepsForced&) = delete;

 private:
  const LaneSteps* before_;
};

}  // namespace gradpack::lanes
