// Long series at low exponents are not simulated: the interval comes from
// the estimate's normal law, the line check's curves from Gaussian mean
// squares with the sums' exact covariance. These tests hold the two pieces
// to what they stand for; the study of the switch is beside lagfit.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <stdexcept>
#include <vector>

#include "statistics/gls_slope.h"
#include "statistics/lag_covariance.h"
#include "statistics/normal_theory.h"
#include "statistics/slope_inversion.h"

namespace lagsf::stats {
namespace {

constexpr double kZ = 1.959963984540054;

TEST(NormalInversion, ConstantSpreadGivesTheSlopePlusMinusItsQuantile) {
  struct Case {
    double slope, sd;
    double low, high;  // of H; NaN: not checked
    bool clippedLow, clippedHigh, pastLow, pastHigh;
  };
  const double nan = NAN;
  const std::vector<Case> cases = {
      {1.0, 0.01, 0.5 - kZ * 0.005, 0.5 + kZ * 0.005, false, false, false, false},
      {0.3, 0.05, 0.15 - kZ * 0.025, 0.15 + kZ * 0.025, false, false, false, false},
      // The lower end would pass H = 0.005: it is the model's edge, 0.
      {0.02, 0.02, 0.0, 0.01 + kZ * 0.01, true, false, false, false},
      {1.985, 0.02, 0.9925 - kZ * 0.01, 1.0, false, true, false, false},
      // Beyond what every H in the model gives.
      {2.3, 0.02, nan, 1.0, false, true, false, true},
      {-0.2, 0.02, 0.0, nan, true, false, true, false},
  };
  for (const Case& c : cases) {
    const exponent::InversionResult r =
        exponent::invertNormalTest(c.slope, [&](double) { return c.sd; });
    SCOPED_TRACE("slope " + std::to_string(c.slope));
    if (!std::isnan(c.low)) {
      EXPECT_NEAR(r.low, c.low, 1e-8);
    }
    if (!std::isnan(c.high)) {
      EXPECT_NEAR(r.high, c.high, 1e-8);
    }
    EXPECT_EQ(r.clippedLow, c.clippedLow);
    EXPECT_EQ(r.clippedHigh, c.clippedHigh);
    EXPECT_EQ(r.pastLow, c.pastLow);
    EXPECT_EQ(r.pastHigh, c.pastHigh);
    EXPECT_TRUE(r.normalTheory);
    EXPECT_EQ(r.simulated, 0);
    EXPECT_LE(r.low, r.high);
  }
  EXPECT_THROW(exponent::invertNormalTest(NAN, [](double) { return 0.01; }), std::invalid_argument);
}

// With the spread the GLS model gives, which grows with H, each end is where
// the slope is exactly the quantile away from that end's own 2H.
TEST(NormalInversion, EachEndIsJudgedByItsOwnSpread) {
  exponent::MeanSquareGls gls(kNormalTheoryPoints, 20);
  const auto sd = [&](double h) { return std::sqrt(gls.slopeVariance(h)); };
  for (double slope : {0.2, 0.9, 1.2}) {
    const exponent::InversionResult r = exponent::invertNormalTest(slope, sd);
    EXPECT_NEAR(slope - 2 * r.low, kZ * sd(r.low), 1e-8) << slope;
    EXPECT_NEAR(2 * r.high - slope, kZ * sd(r.high), 1e-8) << slope;
    EXPECT_GT(sd(r.high), sd(r.low)) << slope;
  }
}

// Both inversions take their level from the options, by one rule: any share
// in (0, 1). The normal one's quantile follows it (1.6448536269514722 is the
// normal law's 95 % point, the quantile of a 90 % interval), and the
// simulated one's interval narrows with it.
TEST(Inversions, TakeTheLevelOfTheirOptions) {
  exponent::InversionOptions ninety;
  ninety.level = 0.90;
  const double z90 = 1.6448536269514722;
  const exponent::InversionResult normal = exponent::invertNormalTest(
      1.0, [](double) { return 0.01; }, ninety);
  EXPECT_NEAR(normal.low, 0.5 - z90 * 0.005, 1e-8);
  EXPECT_NEAR(normal.high, 0.5 + z90 * 0.005, 1e-8);

  // A statistic that grows with H: ln((sum of the increments)^2) / ln n,
  // whose mean is near 2H, and the same normals at every H.
  const int points = 257;
  const exponent::SlopeStatistic statistic = [](std::span<const double> steps) {
    double sum = 0;
    for (double s : steps)
      sum += s;
    return std::log(sum * sum) / std::log(static_cast<double>(steps.size()));
  };
  exponent::InversionOptions wide, narrow;
  wide.replicates = narrow.replicates = 40;
  narrow.level = 0.5;
  const exponent::InversionResult w =
      exponent::invertSlopeTest(1.0, points, 0.5, 0.1, statistic, wide);
  const exponent::InversionResult n =
      exponent::invertSlopeTest(1.0, points, 0.5, 0.1, statistic, narrow);
  EXPECT_LT(w.low, n.low);
  EXPECT_GT(w.high, n.high);
  EXPECT_LT(n.low, n.high);

  for (double level : {0.0, 1.0, 1.5, -0.5, static_cast<double>(NAN)}) {
    exponent::InversionOptions o;
    o.level = level;
    EXPECT_THROW(exponent::invertNormalTest(
                     1.0, [](double) { return 0.01; }, o),
                 std::invalid_argument)
        << level;
    EXPECT_THROW(exponent::invertSlopeTest(1.0, points, 0.5, 0.1, statistic, o),
                 std::invalid_argument)
        << level;
  }
}

TEST(GaussianLagSums, HaveTheSumsMeansAndExactRelativeCovariance) {
  const int points = 200000, lags = 6, draws = 4000;
  const double hurst = 0.3;
  const std::vector<double> cov = exponent::logMeanSquareCovariance(points, lags, hurst);
  std::vector<double> mean(lags, 0.0), second(lags * lags, 0.0);
  gaussianLagSums(points, lags, hurst, draws, 5, [&](int, const std::vector<float>& sums) {
    ASSERT_EQ(sums.size(), static_cast<std::size_t>(lags));
    std::vector<double> e(lags);
    for (int k = 1; k <= lags; ++k)
      e[k - 1] = sums[k - 1] / ((points - k) * std::pow(k, 2 * hurst)) - 1;
    for (int i = 0; i < lags; ++i) {
      mean[i] += e[i] / draws;
      for (int j = 0; j < lags; ++j)
        second[i * lags + j] += e[i] * e[j] / draws;
    }
  });
  for (int i = 0; i < lags; ++i) {
    const double sd = std::sqrt(cov[i * lags + i]);
    EXPECT_NEAR(mean[i], 0.0, 4 * sd / std::sqrt(draws)) << "lag " << i + 1;
    for (int j = 0; j < lags; ++j) {
      const double want = cov[i * lags + j] / (sd * std::sqrt(cov[j * lags + j]));
      const double got = second[i * lags + j] / (sd * std::sqrt(cov[j * lags + j]));
      EXPECT_NEAR(got, want, 0.06) << "lags " << i + 1 << ", " << j + 1;
    }
  }
  // H = 0.3 is anti-persistent: the first two lags' sums are far from
  // independent, and the draws must show it.
  EXPECT_GT(cov[1] / std::sqrt(cov[0] * cov[lags + 1]), 0.5);
}

TEST(GaussianLagSums, AreReproducibleAndOnlyWhereTheLimitHolds) {
  std::vector<float> a, b;
  gaussianLagSums(kNormalTheoryPoints, 10, 0.5, 3, 9, [&](int r, const std::vector<float>& s) {
    if (r == 2) a = s;
  });
  gaussianLagSums(kNormalTheoryPoints, 10, 0.5, 3, 9, [&](int r, const std::vector<float>& s) {
    if (r == 2) b = s;
  });
  EXPECT_EQ(a, b);
  const auto none = [](int, const std::vector<float>&) {};
  EXPECT_THROW(gaussianLagSums(kNormalTheoryPoints - 1, 10, 0.5, 3, 9, none),
               std::invalid_argument);
  EXPECT_THROW(gaussianLagSums(kNormalTheoryPoints, 10, 0.63, 3, 9, none), std::invalid_argument);
  EXPECT_THROW(gaussianLagSums(kNormalTheoryPoints, kNormalTheoryLags + 1, 0.5, 3, 9, none),
               std::invalid_argument);
  EXPECT_TRUE(normalCurvesHold(kNormalTheoryPoints, kNormalTheoryHurst, kNormalTheoryLags));
}

}  // namespace
}  // namespace lagsf::stats
