// naturalLog: single-precision logarithms rounded once, and the math error
// report with which a zero, negative or NaN argument ends the run.
#include "numeric/natural_log.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traceback.h"
#include "textio/list_output.h"
#include "textio/units.h"

namespace lagsf {
namespace {

using test::visible;

// Both helpers work on bit patterns because == on floats hides what these tests check: it takes
// +0.0 and -0.0 as equal, and no NaN equals itself.
float fromBits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}
std::uint32_t bitsOf(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

// Only arguments that have a logarithm belong here, since naturalLog runs in the test process
// itself and a failing argument would end it. 0x00000001 is the smallest subnormal: flushed to
// zero, it would give the SING report instead of -103.27893. +Infinity must come back as a value,
// not as an error.
TEST(NaturalLog, KnownValuesBitForBit) {
  struct Case {
    std::uint32_t argument;
    std::uint32_t result;
    const char* note;
  };
  const Case cases[] = {
      {0x3F800000, 0x00000000, "ln 1 = +0.0"},
      {0x40000000, 0x3F317218, "ln 2 = 0.6931472"},
      {0x41200000, 0x40135D8E, "ln 10 = 2.3025851"},
      {0x447A0000, 0x40DD0C55, "ln 1000 = 6.9077554"},
      {0x00000001, 0xC2CE8ED0, "ln 2^-149 = -103.27893"},
      {0x7F7FFFFF, 0x42B17218, "ln 3.4028235E+38 = 88.72284"},
      {0x4B800000, 0x41851592, "ln 16777216 = 16.635532"},
      {0x4B7FE001, 0x41851492, "ln 16769025 = 16.635044"},
      {0x7F800000, 0x7F800000, "ln +Infinity = +Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bitsOf(naturalLog(fromBits(c.argument))), c.result) << c.note;
  }
}

TEST(NaturalLog, EveryLagNumberIsTheRoundedExactLogarithm) {
  // Against the extended-precision logarithm: no ln k for k <= 1000 lies near
  // a rounding tie of single precision, so the rounding of logl is the
  // correctly rounded value too.
  for (int k = 1; k <= 1000; ++k) {
    // The long double argument selects the extended overload of std::log, so the cast to float is
    // the step that rounds to single precision.
    const float expected = static_cast<float>(std::log(static_cast<long double>(k)));
    EXPECT_EQ(bitsOf(naturalLog(static_cast<float>(k))), bitsOf(expected)) << "k = " << k;
  }
}

// ------------------------------------------------------------------ math error report

const char kSingReport[] = "\r\r\nrun-time error M6202: MATH\r\r\n- log: SING error\r\r\n";
const char kDomainReport[] = "\r\r\nrun-time error M6201: MATH\r\r\n- log: DOMAIN error\r\r\n";

// For tests that compare the whole of stderr: with the traceback off, the report must be all that
// the child writes there.
test::ChildOptions withoutTraceback() {
  test::ChildOptions options;
  options.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  return options;
}

// Each argument gets a child of its own, as the failing call ends the process. The pairs near zero
// fix the choice of report: -0.0 has its sign bit set but counts as zero (SING), while -2^-149 is
// negative however small (DOMAIN).
TEST(NaturalLogFailure, ReportAndStatusForEveryArgumentWithoutLogarithm) {
  struct Case {
    std::uint32_t argument;
    const char* report;
    const char* note;
  };
  const Case cases[] = {
      {0x00000000, kSingReport, "+0.0"},
      {0x80000000, kSingReport, "-0.0"},
      {0xBF800000, kDomainReport, "-1"},
      {0x80000001, kDomainReport, "-2^-149"},
      {0xFF800000, kDomainReport, "-Infinity"},
      {0x7FC00000, kDomainReport, "quiet NaN"},
      {0xFFC00000, kDomainReport, "NaN with the sign bit"},
      {0x7F800001, kDomainReport, "signalling NaN"},
  };
  for (const Case& c : cases) {
    const float argument = fromBits(c.argument);
    test::ChildResult result = test::runInChild(
        [argument] {
          // The volatile store keeps the otherwise unused result, and with it the call, from being
          // optimised away.
          volatile float sink = naturalLog(argument);
          (void)sink;
        },
        withoutTraceback());
    EXPECT_EQ(result.status, 3) << c.note;
    EXPECT_EQ(result.out, "") << c.note;
    EXPECT_EQ(visible(result.err), visible(c.report)) << c.note;
  }
}

TEST(NaturalLogFailure, ReportCarriesTracebackBlockUnlessSwitchedOff) {
  test::ChildResult result = test::runInChild([] {
    volatile float sink = naturalLog(0.0f);
    (void)sink;
  });
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  const std::string head = kSingReport;
  ASSERT_EQ(visible(result.err.substr(0, head.size())), visible(head));
  // The ASSERT above has to come first: with output shorter than the head, this substr would throw
  // std::out_of_range.
  const std::string block = result.err.substr(head.size());
  EXPECT_EQ(test::tracebackLayoutError(block), "") << visible(block);
}

TEST(NaturalLogFailure, TableFileKeepsTheLinesBeforeTheFailingLag) {
  // Lag 1 written, lag 2 has a zero sum: the run ends there with the file
  // closed and holding exactly the first line.
  test::TempDir dir;
  const std::string path = dir.file("table.dat");
  test::ChildResult result = test::runInChild(
      [&path] {
        connectUnit(kTableUnit, makeNameField(path), ConnectRule::NEW);
        const float sums[] = {2.5f, 0.0f};
        for (int k = 1; k <= 2; ++k) {
          // Both logarithms are computed before ListOutput is entered, so at k = 2 the zero sum
          // ends the run before any part of the second line is written.
          ListOutput(kTableUnit, {OutputItem::Real(naturalLog(static_cast<float>(k))),
                                  OutputItem::Real(naturalLog(sums[k - 1]))});
        }
      },
      withoutTraceback());
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(visible(result.err), visible(kSingReport));
  // ln 1 prints as 0.0000000E+00 and ln 2.5 as 0.9162908, followed by four blanks where the other
  // form has its exponent.
  EXPECT_EQ(visible(dir.read("table.dat")), visible("  0.0000000E+00  0.9162908    \r\n"));
}

}  // namespace
}  // namespace lagsf
