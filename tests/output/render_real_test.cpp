/*
 * Checks render_real and render_real_exact against a fixed table of bit patterns and the fields
 * they must give. Each row goes through both functions under the floating-point mode of the test
 * parameter, once standard and once with subnormals flushed and read as zero. Inputs start as
 * integers and become doubles through from_bits, so NaN payloads and subnormals can be named
 * exactly. One table serves both modes, so a field may not depend on the mode.
 */
#include "output/render_real.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render_real_oracle.h"

namespace gradpack {
namespace {

using testing::FpMode;
using testing::FpModeScope;
using testing::from_bits;

struct EdgeCase {
  std::uint64_t bits;
  // Exactly field_width characters, leading blanks included. An exponent of three digits takes the
  // place of the D: 1e-100 ends in D-99, 1e-101 in -100.
  const char* field;
  const char* what;
};

// The documented edge cases of the field, by bit pattern.
const EdgeCase edge_cases[] = {
    {0x0000000000000000ULL, "  0.000000000000D+00", "zero"},
    {0x8000000000000000ULL, "  0.000000000000D+00", "negative zero"},
    {0x3FF0000000000000ULL, "  0.100000000000D+01", "one"},
    {0xBFF0000000000000ULL, " -0.100000000000D+01", "minus one"},
    {0xC05319AC01B82456ULL, " -0.764011234568D+02", "-76.40112345678912"},
    {0x3F202E85AA468B90ULL, "  0.123456780000D-03", "1.2345678e-4"},
    {0x3FB999999999999AULL, "  0.100000000000D+00", "0.1"},
    {0x3FE5555555555555ULL, "  0.666666666667D+00", "2/3"},
    {0x3FEFFFFFFFFFFC7BULL, "  0.100000000000D+01", "0.9999999999999 carries"},
    {0x4271F71FB04CD000ULL, "  0.123456789012D+13", "1234567890125 half, 2 stays"},
    {0x4271F71FB04D7000ULL, "  0.123456789014D+13", "1234567890135 half, 3 goes to 4"},
    {0x3ED0000000000000ULL, "  0.381469726562D-05", "2^-18 half"},
    {0x2B2BFF2EE48E0530ULL, "  0.100000000000D-99", "1e-100"},
    {0x2AF665BF1D3E6A8DULL, "  0.100000000000-100", "1e-101"},
    {0x547D42AEA2879F2EULL, "  0.100000000000+100", "1e99 rounds into three exponent digits"},
    {0x7FEFFFFFFFFFFFFFULL, "  0.179769313486+309", "largest finite"},
    {0xFFEFFFFFFFFFFFFFULL, " -0.179769313486+309", "its negative"},
    {0x0010000000000000ULL, "  0.222507385851-307", "smallest normal"},
    {0x0000000000000001ULL, "  0.494065645841-323", "smallest subnormal"},
    {0x800012688B70E62BULL, " -0.100000000000-309", "-1e-310 subnormal"},
    {0x7FF0000000000000ULL, "            Infinity", "plus infinity"},
    {0xFFF0000000000000ULL, "           -Infinity", "minus infinity"},
    {0x7FF8000000000000ULL, "                 NaN", "quiet NaN"},
    {0xFFF8000000000000ULL, "                 NaN", "NaN with the sign bit"},
    {0x7FF0000000000001ULL, "                 NaN", "signalling NaN, smallest payload"},
    {0xFFFFFFFFFFFFFFFFULL, "                 NaN", "NaN, all bits set"},
};

class RenderRealEdgeCases : public ::testing::TestWithParam<FpMode> {};

TEST_P(RenderRealEdgeCases, EveryCaseGivesItsField) {
  // Stays in force to the end of the test, so both renderers run in the mode under test.
  FpModeScope mode(GetParam());
  // Without this check a mode that failed to switch would let the run pass as a repeat of the
  // standard one.
  if (GetParam() == FpMode::flush_and_denormals_are_zero) {
    ASSERT_TRUE(testing::subnormals_read_as_zero()) << "denormals-are-zero did not take effect";
  }
  for (const EdgeCase& edge : edge_cases) {
    // The extra '#' behind the field is a sentinel: it must survive, which shows that nothing, not
    // even a terminator, is written after field_width characters.
    std::string fast(field_width + 1, '#');
    std::string exact(field_width + 1, '#');
    render_real(from_bits(edge.bits), fast.data());
    render_real_exact(from_bits(edge.bits), exact.data());
    EXPECT_EQ(fast, std::string(edge.field) + '#')
        << edge.what << " (" << std::hex << edge.bits << ")";
    EXPECT_EQ(exact, std::string(edge.field) + '#') << edge.what << " on the exact path";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderRealEdgeCases,
                         ::testing::Values(FpMode::standard, FpMode::flush_and_denormals_are_zero),
                         [](const ::testing::TestParamInfo<FpMode>& param_info) {
                           return testing::fp_mode_name(param_info.param);
                         });

}  // namespace
}  // namespace gradpack
