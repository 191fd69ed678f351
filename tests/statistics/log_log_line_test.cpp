// The least-squares fit, its interval and the selection of lags from a table.
#include "statistics/log_log_line.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace lagsf::stats {
namespace {

// A table whose ln S(k) is given by `lnSum(k)` for k = 1..lags.
template <typename F>
Table makeTable(int lags, F lnSum) {
  Table t;
  t.name = "t.table";
  for (int k = 1; k <= lags; ++k) {
    const double v = lnSum(k);
    t.lines.push_back({k, std::log(double(k)), v, std::isinf(v)});
  }
  return t;
}

TEST(FitLine, HandComputedFourPoints) {
  // x 1..4, y 1 3 2 5: mean x 2.5, mean y 2.75, Sxx 5, Sxy 5.5, so slope 1.1,
  // intercept 0; residuals -0.1 0.8 -1.3 0.6, RSS 2.7; Syy 8.75;
  // SE = sqrt(2.7 / 2 / 5) = sqrt(0.27); t(2 dof, 97.5 %) = 0.95 / sqrt(0.04875).
  const std::vector<double> x{1, 2, 3, 4}, y{1, 3, 2, 5};
  const LineFit f = fitLine(x, y, {});
  const double t = 0.95 / std::sqrt(0.04875);
  EXPECT_EQ(f.n, 4);
  EXPECT_NEAR(f.slope, 1.1, 1e-15);
  EXPECT_NEAR(f.intercept, 0.0, 1e-15);
  EXPECT_NEAR(f.slopeSe, std::sqrt(0.27), 1e-15);
  EXPECT_NEAR(f.tQuantile, t, 1e-12);
  EXPECT_NEAR(f.ciLow, 1.1 - t * std::sqrt(0.27), 1e-12);
  EXPECT_NEAR(f.ciHigh, 1.1 + t * std::sqrt(0.27), 1e-12);
  EXPECT_NEAR(f.r2, 1.0 - 2.7 / 8.75, 1e-15);
}

TEST(FitLine, StudentQuantileAgainstClosedFormsAndTables) {
  struct Case {
    int dof;
    double expected;
    double tolerance;
  };
  const Case cases[] = {
      {1, std::tan(0.475 * M_PI), 1e-10},               // Cauchy
      {2, 0.95 / std::sqrt(2 * 0.975 * 0.025), 1e-12},  // closed form for 2 dof
      {10, 2.228138851986274, 1e-12},
      {998, 1.962343846421411, 1e-9},
      {100000000, 1.959963984540054, 1e-7},  // the normal quantile
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(studentTQuantile(c.dof), c.expected, c.tolerance) << "dof " << c.dof;
  }
}

TEST(FitLine, WeightsActLikeRepeatedPointsAndOnlyTheirRatiosCount) {
  const std::vector<double> x{0, 1, 2, 3, 5}, y{0.3, 0.9, 2.6, 2.8, 5.5};
  const std::vector<double> w{1, 2, 1, 3, 1};
  std::vector<double> rx, ry;
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (int r = 0; r < w[i]; ++r) {
      rx.push_back(x[i]);
      ry.push_back(y[i]);
    }
  }
  const LineFit weighted = fitLine(x, y, w);
  const LineFit repeated = fitLine(rx, ry, {});
  EXPECT_NEAR(weighted.slope, repeated.slope, 1e-13);
  EXPECT_NEAR(weighted.intercept, repeated.intercept, 1e-13);
  EXPECT_NEAR(weighted.r2, repeated.r2, 1e-13);

  std::vector<double> scaled = w;
  for (double& v : scaled)
    v *= 7.25;
  const LineFit s = fitLine(x, y, scaled);
  EXPECT_NEAR(s.slope, weighted.slope, 1e-13);
  EXPECT_NEAR(s.slopeSe, weighted.slopeSe, 1e-13);
  EXPECT_EQ(s.n, 5);
}

TEST(FitLine, LogWeightsGiveEveryDecadeItsShare) {
  EXPECT_DOUBLE_EQ(lagWeight(1, Weights::kLog), std::log(3.0));
  EXPECT_DOUBLE_EQ(lagWeight(7, Weights::kNone), 1.0);
  // The weights of a decade of lags add up to ln((last + 1/2) / (first - 1/2)).
  double first = 0, second = 0, third = 0;
  for (int k = 1; k <= 9; ++k)
    first += lagWeight(k, Weights::kLog);
  for (int k = 10; k <= 99; ++k)
    second += lagWeight(k, Weights::kLog);
  for (int k = 100; k <= 999; ++k)
    third += lagWeight(k, Weights::kLog);
  EXPECT_NEAR(first, std::log(9.5 / 0.5), 1e-12);
  EXPECT_NEAR(second, std::log(99.5 / 9.5), 1e-12);
  EXPECT_NEAR(third, std::log(999.5 / 99.5), 1e-12);

  // A table with slope 1 below lag 10 and slope 2 above: unweighted the last
  // decades rule; weighted the first decade counts as much as each other one.
  const Table t = makeTable(1000, [](int k) {
    return k < 10 ? std::log(double(k)) : std::log(10.0) + 2 * std::log(k / 10.0);
  });
  FitRequest plain, logw;
  plain.lastLag = logw.lastLag = 1000;
  logw.weights = Weights::kLog;
  const FitPoints p = selectPoints(t, plain), q = selectPoints(t, logw);
  const double unweighted = fitLine(p.x, p.y, p.w).slope;
  const double weighted = fitLine(q.x, q.y, q.w).slope;
  EXPECT_GT(unweighted, 1.95);
  EXPECT_LT(weighted, 1.9);
  EXPECT_GT(weighted, 1.5);
}

TEST(SelectPoints, ExactPowerLawWithAndWithoutTheSeriesLength) {
  // S(k) = (N - k) k^0.8 with N = 5000: with N the slope is 0.8 exactly;
  // without it the ln(N - k) term pulls the slope down.
  const int n = 5000;
  const Table t =
      makeTable(1000, [&](int k) { return std::log(double(n - k)) + 0.8 * std::log(k); });
  FitRequest withN;
  withN.points = n;
  withN.lastLag = 1000;
  const FitPoints p = selectPoints(t, withN);
  const LineFit f = fitLine(p.x, p.y, p.w);
  EXPECT_NEAR(f.slope, 0.8, 1e-12);
  EXPECT_NEAR(f.slopeSe, 0.0, 1e-9);
  EXPECT_NEAR(f.r2, 1.0, 1e-12);
  EXPECT_EQ(f.n, 1000);

  // Without N the slope is low by the slope of ln(N - k) over lags 1..1000,
  // whatever the exponent: 0.05634 for N = 5000 (the README's table).
  FitRequest all;
  all.lastLag = 1000;
  const FitPoints q = selectPoints(t, all);
  EXPECT_NEAR(fitLine(q.x, q.y, q.w).slope, 0.8 - 0.05634, 5e-6);
  FitRequest logw = all;
  logw.weights = Weights::kLog;
  const FitPoints l = selectPoints(t, logw);
  EXPECT_NEAR(fitLine(l.x, l.y, l.w).slope, 0.8 - 0.01675, 5e-6);
}

TEST(SelectPoints, RangeAndInfiniteSumsLeftOut) {
  const Table t = makeTable(
      20, [](int k) { return k == 12 || k == 20 ? double(INFINITY) : 1.5 * std::log(k); });
  FitRequest r;
  r.firstLag = 10;
  r.lastLag = 20;
  const FitPoints p = selectPoints(t, r);
  EXPECT_EQ(p.firstLag, 10);
  EXPECT_EQ(p.lastLag, 20);
  EXPECT_EQ(p.leftOut, (std::vector<int>{12, 20}));
  EXPECT_EQ(p.lags, (std::vector<int>{10, 11, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_NEAR(fitLine(p.x, p.y, p.w).slope, 1.5, 1e-12);
}

TEST(SelectPoints, RefusesWhatTheTableCannotServe) {
  const Table t = makeTable(300, [](int k) { return k > 2 ? double(INFINITY) : std::log(k); });
  struct Case {
    int first, last;
    std::optional<int> points;
    const char* message;
  };
  const Case cases[] = {
      {10, 500, std::nullopt, "--lags 10:500: t.table ends at lag 300"},
      {1, 0, 300,
       "--points 300: t.table has a sum for lag 300, so its series has more points than that"},
      {1, 300, std::nullopt,
       "t.table: lags 1:300 leave 2 lags with a finite sum; a fit with an error estimate needs "
       "at least 3"},
      {100, 200, std::nullopt,
       "t.table: lags 100:200 leave 0 lags with a finite sum; a fit with an error estimate "
       "needs at least 3"},
  };
  for (const Case& c : cases) {
    FitRequest r;
    r.firstLag = c.first;
    r.lastLag = c.last;
    r.points = c.points;
    try {
      selectPoints(t, r);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The default range follows N: lags up to 100, or N/20 when smaller, at
// least 3, never past the table.
TEST(SelectPoints, DefaultRangeFollowsTheSeriesLength) {
  struct Case {
    int tableLast;
    std::optional<int> points;
    int last;
  };
  const Case cases[] = {
      {1000, std::nullopt, 100}, {1000, 50000, 100}, {1000, 2000, 100}, {1000, 1999, 99},
      {1000, 1200, 60},          {30, 40, 3},        {30, 31, 3},       {50, std::nullopt, 50},
      {2, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultLastLag(c.tableLast, c.points), c.last)
        << c.tableLast << " " << c.points.value_or(0);
  }
}

// The bend measure: zero for any straight line, the difference of the two
// halves' slopes for a broken one, NaN when a half has one point.
TEST(Bend, SlopesOfTheTwoHalvesOfLnK) {
  std::vector<double> x, straight, broken;
  for (int k = 1; k <= 100; ++k) {
    const double lk = std::log(double(k));
    x.push_back(lk);
    straight.push_back(3 + 0.7 * lk);
    broken.push_back(lk < std::log(10.0) ? 0.0 : 2 * (lk - std::log(10.0)));
  }
  const Bend s = bendOf(x, straight, {});
  EXPECT_NEAR(s.lowerSlope, 0.7, 1e-12);
  EXPECT_NEAR(s.value(), 0.0, 1e-12);
  const Bend b = bendOf(x, broken, {});
  EXPECT_NEAR(b.lowerSlope, 0.0, 1e-12);
  EXPECT_NEAR(b.upperSlope, 2.0, 1e-12);
  const std::vector<double> three = {0.0, 1.0, 2.0}, line = {0.0, 1.0, 2.0};
  EXPECT_NEAR(bendOf(three, line, {}).value(), 0.0, 1e-12);
  const std::vector<double> two = {0.0, 2.0};
  EXPECT_TRUE(std::isnan(bendOf(two, two, {}).value()));
}

TEST(LocalSlopes, FollowTheLocalPowerLaw) {
  const Table t = makeTable(1000, [](int k) {
    if (k == 500) return double(INFINITY);
    return k <= 100 ? 0.5 * std::log(double(k)) : 0.5 * std::log(100.0) + 1.5 * std::log(k / 100.0);
  });
  const std::vector<double> s = localSlopes(t, std::nullopt);
  ASSERT_EQ(s.size(), 1000u);
  EXPECT_NEAR(s[0], 0.5, 1e-12);  // lag 1: its right neighbour only
  EXPECT_NEAR(s[49], 0.5, 1e-12);
  EXPECT_NEAR(s[299], 1.5, 1e-12);
  EXPECT_NEAR(s[999], 1.5, 1e-12);  // the last lag: left neighbours only
  EXPECT_TRUE(std::isnan(s[499]));
  EXPECT_NEAR(s[500], 1.5, 1e-12);  // a neighbour's infinite sum is passed over
  // Near the break the window straddles it: between the two slopes.
  EXPECT_GT(s[99], 0.6);
  EXPECT_LT(s[99], 1.4);
}

}  // namespace
}  // namespace lagsf::stats
