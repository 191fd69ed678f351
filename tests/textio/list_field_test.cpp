// The table line of the library: the program's bytes for a lag and its sum,
// the same bytes list output composes, and no line for a pair the program
// never writes.
#include "textio/list_field.h"
#include "numeric/table_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "numeric/log_value.h"
#include "tests/textio/real_field_reference.h"
#include "textio/list_output.h"

namespace lagsf {
namespace {

std::string lineText(const TableLineText& line) {
  return std::string(line.data(), line.size());
}

TEST(TableLineText, ThePairsOfTheProgramsTable) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::int64_t lag;
    float sum;
    const char* line;
  };
  const Case cases[] = {
      {1, 4.0f, "  0.0000000E+00   1.386294    \r\n"},
      {2, 12.0f, "  0.6931472       2.484907    \r\n"},
      {1000, 1e-30f, "   6.907755      -69.07755    \r\n"},
      {7, 1e-45f, "   1.945910      -103.2789    \r\n"},  // the smallest subnormal
      {3, 3.4e38f, "   1.098612       88.72201    \r\n"},
      {3, kInfinity, "   1.098612     Infinity      \r\n"},  // an overflowed sum
      // Past 2^24 the lag is rounded once to float, as the program converts it.
      {16777217, 1.0f, "   16.63553      0.0000000E+00\r\n"},
  };
  for (const Case& c : cases) {
    TableLineText line{};
    ASSERT_TRUE(tableLine(c.lag, c.sum, line)) << c.lag;
    EXPECT_EQ(lineText(line), c.line) << c.lag << " " << c.sum;
  }
}

TEST(TableLineText, NoLineForAPairTheProgramNeverWrites) {
  const TableLineText untouched = formatTableLine(1.0f, 2.0f);
  struct Case {
    std::int64_t lag;
    float sum;
  };
  const Case cases[] = {
      {1, 0.0f}, {1, -0.0f}, {1, -1.0f}, {1, std::numeric_limits<float>::quiet_NaN()},
      {0, 1.0f}, {-3, 1.0f},
  };
  for (const Case& c : cases) {
    TableLineText line = untouched;
    EXPECT_FALSE(tableLine(c.lag, c.sum, line)) << c.lag << " " << c.sum;
    EXPECT_EQ(line, untouched) << "the line was changed for " << c.lag << " " << c.sum;
  }
}

// Where a table of sums ends: before the first zero sum (of either sign); a
// NaN, a negative sum or -Infinity before it has no logarithm and is named.
TEST(TableLineText, TheTableEndsBeforeTheFirstZeroSum) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> sums;
    std::size_t lines;
    std::optional<std::size_t> noLogarithm;
  };
  const Case cases[] = {
      {{}, 0, std::nullopt},
      {{0.0f, 4.0f}, 0, std::nullopt},
      {{4.0f, 9.0f, 0.0f, 1.0f}, 2, std::nullopt},
      {{4.0f, -0.0f, kNaN}, 1, std::nullopt},
      {{4.0f, kInfinity, 9.0f}, 3, std::nullopt},
      {{4.0f, kNaN, 0.0f}, 1, 1},
      {{-1.0f}, 0, 0},
      {{4.0f, 9.0f, -kInfinity}, 2, 2},
  };
  for (const Case& c : cases) {
    const TableExtent extent = tableExtent(c.sums);
    EXPECT_EQ(extent.lines, c.lines) << c.sums.size() << " sums";
    EXPECT_EQ(extent.noLogarithm, c.noLogarithm) << c.sums.size() << " sums";
  }
}

// The library's line and the program's record are one formatting: any two
// values give the same bytes both ways.
TEST(TableLineText, SameBytesAsTheProgramsRecord) {
  std::mt19937 random(11);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    const float a = test::fromBits(bits(random));
    const float b = test::fromBits(bits(random));
    const std::string record =
        composeListRecord({OutputItem::Real(a), OutputItem::Real(b)}) + "\r\n";
    ASSERT_EQ(lineText(formatTableLine(a, b)), record) << a << " " << b;
  }
}

// The stored first column is the field of the logarithm itself: every lag of
// the program's table, and lags past the stored ones, which are formed.
TEST(TableLineText, TheStoredLagColumnIsTheFormattedLogarithm) {
  for (std::int64_t lag = 1; lag <= 1100; ++lag) {
    const auto expected = formatListReal(naturalLogValue(static_cast<float>(lag)));
    ASSERT_EQ(lagLogField(lag), expected) << "lag " << lag;
    ASSERT_EQ(lineText(lagTableLine(lag, 2.5f)),
              lineText(formatTableLine(naturalLogValue(static_cast<float>(lag)), 2.5f)))
        << "lag " << lag;
  }
}

}  // namespace
}  // namespace lagsf
