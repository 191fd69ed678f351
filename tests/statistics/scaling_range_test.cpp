// Guards the machinery of the scaling-range finder on small synthetic
// curves with known answers.
#include "statistics/scaling_range.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/parametric.h"

namespace ls = lagsf::stats;

namespace {

// A noiseless curve with the slope changing at a known lag, and a source
// of "fBm" resamples that are exact lines of slope 2H plus small noise. It
// counts its calls, to show each grid exponent is simulated once.
struct RangeFixture : ::testing::Test {
  int calls = 0;
  std::mt19937_64 random{11};
  ls::ResampleSource source(int lags, int curves = 100) {
    return [this, lags, curves](double h, int) {
      ++calls;
      std::normal_distribution<double> normal(0.0, 0.01);
      std::vector<std::vector<double>> out(curves, std::vector<double>(lags));
      for (auto& c : out)
        for (int k = 1; k <= lags; ++k)
          c[k - 1] = 2 * h * std::log(k) + normal(random);
      return out;
    };
  }
  // Slope `low` up to lag `cross`, `high` after, continuous.
  static std::vector<double> broken(int lags, int cross, double low, double high) {
    std::vector<double> y(lags);
    for (int k = 1; k <= lags; ++k) {
      const double u = std::log(k), c = std::log(cross);
      y[k - 1] = 1.0 + (k <= cross ? low * u : low * c + high * (u - c));
    }
    return y;
  }
};

TEST_F(RangeFixture, StraightCurveIsOneRange) {
  std::vector<double> y(200);
  for (int k = 1; k <= 200; ++k)
    y[k - 1] = 0.5 + 1.0 * std::log(k);
  const ls::ScalingRange s = ls::findScalingRange(y, source(200));
  EXPECT_TRUE(s.wholeRangeIsLine);
  EXPECT_EQ(s.range.firstLag, 1);
  EXPECT_EQ(s.range.lastLag, 200);
  EXPECT_NEAR(s.range.slope, 1.0, 1e-12);
  EXPECT_LT(s.range.slopeLow, 1.0);
  EXPECT_GT(s.range.slopeHigh, 1.0);
  EXPECT_FALSE(s.crossover);
  EXPECT_EQ(s.rangesChecked, 1);
  EXPECT_EQ(calls, 1);
}

TEST_F(RangeFixture, RecoversAPlantedCrossover) {
  const ls::ScalingRange s = ls::findScalingRange(broken(400, 10, 0.2, 1.4), source(400));
  EXPECT_FALSE(s.wholeRangeIsLine);
  EXPECT_FALSE(s.shortOfDecade);
  // The longer regime is the upper one: from the break to the end.
  EXPECT_EQ(s.range.firstLag, 10);
  EXPECT_EQ(s.range.lastLag, 400);
  EXPECT_NEAR(s.range.slope, 1.4, 1e-9);
  ASSERT_TRUE(s.other);
  EXPECT_EQ(s.other->firstLag, 1);
  EXPECT_EQ(s.other->lastLag, 10);
  EXPECT_NEAR(s.other->slope, 0.2, 1e-9);
  ASSERT_TRUE(s.crossover);
  EXPECT_NEAR(*s.crossover, 10.0, 1e-6);
  ASSERT_TRUE(s.crossoverLow && s.crossoverHigh);
  EXPECT_LE(*s.crossoverLow, 10.0 + 1e-9);
  EXPECT_GE(*s.crossoverHigh, 10.0 - 1e-9);
  EXPECT_LT(*s.crossoverHigh / *s.crossoverLow, 2.0);
  // Resamples were drawn once for each grid exponent used (0.1, 0.7 and
  // those of the ranges across the break), never once per range.
  EXPECT_LT(calls, s.rangesChecked);
}

// Of two regimes that both pass, the one at the smaller lags is the range
// found, and the other is reported beside it with the crossover; unless the
// lower one is a nuisance's: at the edge of fBm's slopes (a smooth series,
// slope 2) or flattened below half the upper's (a floor, as the planted
// crossover above).
TEST_F(RangeFixture, PrefersTheLowerOfTwoRegimesUnlessItIsANuisance) {
  struct Case {
    int lags, cross;
    double low, high;
    bool lowerFound;
  } const cases[] = {
      {1000, 16, 1.0, 1.9, true},   // a walk, then a trend's slope: the walk's range
      {400, 10, 1.95, 1.4, false},  // smooth at the first lags: the upper regime
      {400, 10, 0.2, 1.4, false},   // flattened by a floor: the upper regime
  };
  for (const Case& c : cases) {
    const ls::ScalingRange s =
        ls::findScalingRange(broken(c.lags, c.cross, c.low, c.high), source(c.lags));
    ASSERT_TRUE(s.other) << c.low;
    EXPECT_EQ(s.rangeIsLower, c.lowerFound) << c.low;
    const ls::RangeFit& lower = c.lowerFound ? s.range : *s.other;
    const ls::RangeFit& upper = c.lowerFound ? *s.other : s.range;
    EXPECT_NEAR(lower.slope, c.low, 1e-6) << c.low;
    EXPECT_NEAR(upper.slope, c.high, 1e-6) << c.low;
    EXPECT_TRUE(lower.line && upper.line);
    ASSERT_TRUE(s.crossover);
    EXPECT_NEAR(*s.crossover, c.cross, 1e-6 * c.cross) << c.low;
  }
}

// Short curves: a range that ends by a short length is checked against
// curves of that length (each the least length it needs, never longer than
// asked, each exponent and length drawn once), the rest and the crossover's
// interval against curves of every lag; the search's answer is the one it
// gives with long curves alone. The source hands out exactly the lags asked
// for, so a range read past its curves' end would be caught.
TEST_F(RangeFixture, ChecksShortRangesAgainstShortCurves) {
  const auto y = broken(1000, 16, 1.0, 1.9);
  std::vector<std::pair<double, int>> asked;
  const ls::ResampleSource exact = [&](double h, int lags) {
    asked.emplace_back(h, lags);
    return source(lags)(h, lags);
  };
  ls::ScalingRangeOptions options;
  options.shortCurveLags = {100, 5000};  // one past K, not used
  const ls::ScalingRange s = ls::findScalingRange(y, exact, options);
  const ls::ScalingRange plain = ls::findScalingRange(y, source(1000));
  EXPECT_EQ(s.range.firstLag, plain.range.firstLag);
  EXPECT_EQ(s.range.lastLag, plain.range.lastLag);
  ASSERT_TRUE(s.other && plain.other);
  EXPECT_EQ(s.other->firstLag, plain.other->firstLag);
  EXPECT_EQ(s.other->lastLag, plain.other->lastLag);
  EXPECT_EQ(s.rangeIsLower, plain.rangeIsLower);
  ASSERT_TRUE(s.crossover && s.crossoverLow && s.crossoverHigh);
  EXPECT_NEAR(*s.crossover, *plain.crossover, 1e-9);
  EXPECT_EQ(s.rangesChecked, plain.rangesChecked);
  int shortOnes = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_TRUE(asked[i].second == 100 || asked[i].second == 1000) << asked[i].second;
    if (asked[i].second == 100) ++shortOnes;
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_FALSE(asked[j] == asked[i]) << asked[i].first << " " << asked[i].second;
  }
  EXPECT_GT(shortOnes, 0);

  // Curves shorter than asked for, and a short length below one lag, are
  // refused.
  const ls::ResampleSource cut = [&](double h, int lags) { return source(lags - 1)(h, lags); };
  EXPECT_THROW(ls::findScalingRange(y, cut, options), std::invalid_argument);
  options.shortCurveLags = {0};
  EXPECT_THROW(ls::findScalingRange(y, source(1000), options), std::invalid_argument);
}

// lagfit's search asks for curves of 100, 200 or 400 lags where a range
// ends by then, which changes nothing only because a simulated series'
// first lags are the same bits however many lags are summed: short series
// in single precision and long ones (past lagsf's 50,000 values) in double,
// summed by lagsf's kernel in blocks of lags.
TEST(ResampleCurves, FirstLagsAreTheSameBitsWhateverTheLastLag) {
  for (const int n : {2000, 60000}) {
    const auto all = ls::simulatedCurves(n, 400, 0.7, 6, 17, {}, 2);
    for (const int lags : {37, 100, 200}) {
      const auto part = ls::simulatedCurves(n, lags, 0.7, 6, 17, {}, 1);
      ASSERT_EQ(part.size(), all.size());
      for (std::size_t r = 0; r < all.size(); ++r) {
        ASSERT_EQ(part[r].size(), static_cast<std::size_t>(lags));
        EXPECT_TRUE(std::equal(part[r].begin(), part[r].end(), all[r].begin()))
            << n << " " << lags << " " << r;
      }
    }
  }
}

// Below a straight range, lags that hold no straight range of their own
// (here a curve that bends all the way to lag 20, tighter than any range of
// the 8 lags asked for can follow) still are the other regime: the
// crossover is reported, and the lags beside the range are said not to be
// one line.
TEST_F(RangeFixture, ReportsTheCrossoverToLagsThatAreNoLine) {
  std::vector<double> y(300);
  const double c = std::log(20.0);
  for (int k = 1; k <= 300; ++k) {
    const double u = std::log(k);
    y[k - 1] = u + (k < 20 ? 2.0 * (u - c) * (u - c) : 0.0);
  }
  ls::ScalingRangeOptions options;
  options.minLags = 8;
  const ls::ScalingRange s = ls::findScalingRange(y, source(300), options);
  EXPECT_GE(s.range.firstLag, 16);
  EXPECT_NEAR(s.range.slope, 1.0, 1e-2);
  ASSERT_TRUE(s.other);
  EXPECT_FALSE(s.other->line);
  EXPECT_EQ(s.other->firstLag, 1);
  EXPECT_EQ(s.other->lastLag, s.range.firstLag - 1);
  EXPECT_FALSE(s.rangeIsLower);
  ASSERT_TRUE(s.crossover);
}

// A cycle is looked for first: named with its period, and the search keeps
// to the lags below a quarter of it, where the cycle does not rule yet.
TEST_F(RangeFixture, SearchesBelowACycleFoundFirst) {
  std::vector<double> y(200);
  for (int k = 1; k <= 200; ++k)
    y[k - 1] = std::log(std::pow(k, 1.4) + 36.0 * (1 - std::cos(2 * M_PI * k / 24)));
  ls::ScalingRangeOptions options;
  options.cycleLevel = 0.01;
  const ls::ScalingRange s = ls::findScalingRange(y, source(200), options);
  ASSERT_TRUE(s.cycle);
  EXPECT_TRUE(s.cycle->warns);
  EXPECT_NEAR(s.cycle->period, 24.0, 0.5);
  EXPECT_EQ(s.searchedTo, static_cast<int>(std::floor(s.cycle->period / 4)));
  EXPECT_LE(s.range.lastLag, s.searchedTo);
  EXPECT_FALSE(s.other && s.other->lastLag > s.searchedTo);
  // Without the cycle check the search runs over every lag.
  const ls::ScalingRange plain = ls::findScalingRange(y, source(200));
  EXPECT_FALSE(plain.cycle);
  EXPECT_EQ(plain.searchedTo, 200);
}

TEST_F(RangeFixture, ShortRegimesAreFlagged) {
  // Breaks at 5 and 30 leave no straight decade in lags 1..100.
  std::vector<double> y(100);
  for (int k = 1; k <= 100; ++k) {
    const double u = std::log(k);
    y[k - 1] = k <= 5    ? 0.1 * u
               : k <= 30 ? 0.1 * std::log(5) + 1.5 * (u - std::log(5))
                         : 0.1 * std::log(5) + 1.5 * std::log(6) + 0.3 * (u - std::log(30));
  }
  const ls::ScalingRange s = ls::findScalingRange(y, source(100));
  EXPECT_TRUE(s.shortOfDecade);
  EXPECT_LT(s.range.decades(), 1.0);
}

TEST_F(RangeFixture, RejectsBadSourcesAndCurves) {
  const auto y = broken(100, 10, 0.2, 1.4);
  EXPECT_THROW(ls::findScalingRange(y, source(100, 10)), std::invalid_argument);  // too few curves
  EXPECT_THROW(ls::findScalingRange(y, source(50)), std::invalid_argument);       // too short
  EXPECT_THROW(ls::findScalingRange(std::vector<double>(3, 0.0), source(3)), std::invalid_argument);
  std::vector<double> bad = y;
  bad[7] = NAN;
  try {
    ls::findScalingRange(bad, source(100));
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("lag 8 is not finite"), std::string::npos) << e.what();
  }
}

}  // namespace
