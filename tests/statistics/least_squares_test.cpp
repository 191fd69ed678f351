// The one least-squares line: its slope, intercept and sums against a hand
// computation, weights, the accuracy the centred sums keep, and the rule for
// points without spread.
#include "statistics/least_squares.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace lagsf::stats {
namespace {

TEST(LeastSquaresLine, MatchesAHandComputation) {
  // x mean 1.5, y mean 2.75; sxx 5, sxy 5.5, syy 8.75: slope 1.1, intercept 1.1.
  const LeastSquaresLine l =
      leastSquaresLine(std::vector<double>{0, 1, 2, 3}, std::vector<double>{1, 3, 2, 5});
  EXPECT_DOUBLE_EQ(l.meanX, 1.5);
  EXPECT_DOUBLE_EQ(l.meanY, 2.75);
  EXPECT_DOUBLE_EQ(l.sxx, 5.0);
  EXPECT_DOUBLE_EQ(l.sxy, 5.5);
  EXPECT_DOUBLE_EQ(l.syy, 8.75);
  EXPECT_DOUBLE_EQ(l.slope, 1.1);
  EXPECT_DOUBLE_EQ(l.intercept, 1.1);
  EXPECT_EQ(l.weightSum, 4.0);
}

// A weight of 2 is the point given twice; scaling every weight changes
// nothing.
TEST(LeastSquaresLine, WeightsCountPoints) {
  const std::vector<double> x = {0, 1, 2, 3}, y = {1, 3, 2, 5};
  const LeastSquaresLine twice =
      leastSquaresLine(std::vector<double>{0, 0, 1, 2, 3}, std::vector<double>{1, 1, 3, 2, 5});
  const LeastSquaresLine weighted = leastSquaresLine(x, y, std::vector<double>{2, 1, 1, 1});
  const LeastSquaresLine scaled =
      leastSquaresLine(x, y, std::vector<double>{0.5, 0.25, 0.25, 0.25});
  EXPECT_NEAR(weighted.slope, twice.slope, 1e-14);
  EXPECT_NEAR(weighted.intercept, twice.intercept, 1e-14);
  EXPECT_NEAR(scaled.slope, twice.slope, 1e-14);
}

// ln S of a long series is large and nearly constant: y = 1e9 + 0.25 ln k.
// Sums of raw products would lose every digit of the slope; the centred
// sums keep it.
TEST(LeastSquaresLine, CentredSumsKeepTheSlopeOfLargeOrdinates) {
  std::vector<double> x, y;
  for (int k = 1; k <= 100; ++k) {
    x.push_back(std::log(static_cast<double>(k)));
    y.push_back(1e9 + 0.25 * x.back());
  }
  EXPECT_NEAR(leastSquaresLine(x, y).slope, 0.25, 1e-6);
}

TEST(LeastSquaresLine, PointsWithoutSpreadHaveNoSlope) {
  struct Case {
    const char* what;
    std::vector<double> x, y, w;
  };
  const Case cases[] = {
      {"no point", {}, {}, {}},
      {"one point", {2}, {5}, {}},
      {"every x the same", {2, 2, 2}, {1, 5, 9}, {}},
      {"no weight", {1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LeastSquaresLine l = leastSquaresLine(c.x, c.y, c.w);
    EXPECT_FALSE(l.spread());
    EXPECT_TRUE(std::isnan(l.slope));
    EXPECT_TRUE(std::isnan(l.intercept));
  }
  // Two points have spread: their chord.
  const LeastSquaresLine two =
      leastSquaresLine(std::vector<double>{1, 3}, std::vector<double>{2, 6});
  EXPECT_TRUE(two.spread());
  EXPECT_DOUBLE_EQ(two.slope, 2.0);
  EXPECT_DOUBLE_EQ(two.intercept, 0.0);
}

}  // namespace
}  // namespace lagsf::stats
