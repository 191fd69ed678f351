// Guards of the exponent machinery: the exact covariance against a direct
// double sum, the GLS fits on exact lines and power laws, the
// common-random-number sampler's reproducibility, and the test inversion's
// range and edge flags. Statistics of the estimators are the study's job.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "statistics/fgn.h"
#include "statistics/gls_slope.h"
#include "statistics/lag_covariance.h"
#include "statistics/slope_inversion.h"
#include "tests/support/fbm.h"

namespace exponent = lagsf::stats::exponent;
using lagsf::stats::FgnSampler;
using lagsf::stats::StandardNormal;

namespace {

// Cov(S(k), S(l)) / (E S(k) E S(l)) by summing over every pair of terms.
double bruteCovariance(int n, int k, int l, double h) {
  auto cov = [h](double s, double t) {
    return 0.5 * (std::pow(std::fabs(s), 2 * h) + std::pow(std::fabs(t), 2 * h) -
                  std::pow(std::fabs(s - t), 2 * h));
  };
  double sum = 0.0;
  for (int i = 0; i + k < n; ++i)
    for (int j = 0; j + l < n; ++j) {
      const double c = cov(i + k, j + l) - cov(i + k, j) - cov(i, j + l) + cov(i, j);
      sum += 2 * c * c;
    }
  return sum / ((n - k) * std::pow(k, 2 * h) * (n - l) * std::pow(l, 2 * h));
}

TEST(LogMeanSquareCovariance, MatchesTheDirectDoubleSum) {
  const int n = 40, lags = 5;
  for (double h : {0.1, 0.5, 0.8, 0.97}) {
    const std::vector<double> c = exponent::logMeanSquareCovariance(n, lags, h);
    for (int k = 1; k <= lags; ++k)
      for (int l = 1; l <= lags; ++l)
        EXPECT_NEAR(c[(k - 1) * lags + (l - 1)], bruteCovariance(n, k, l, h),
                    1e-10 * bruteCovariance(n, k, k, h))
            << "H " << h << " lags " << k << "," << l;
  }
}

// The same covariance summed over every difference d term by term, in long
// double: what the closed form for far differences must reproduce. Returns
// the K x K matrix.
std::vector<double> termByTermCovariance(int n, int lags, long double h) {
  std::vector<long double> g(static_cast<std::size_t>(n + lags + 1));
  for (std::size_t t = 1; t < g.size(); ++t)
    g[t] = std::pow(static_cast<long double>(t), 2 * h);
  auto at = [&](int t) { return g[static_cast<std::size_t>(t < 0 ? -t : t)]; };
  std::vector<double> cov(static_cast<std::size_t>(lags) * lags);
  for (int k = 1; k <= lags; ++k)
    for (int l = k; l <= lags; ++l) {
      long double sum = 0.0L;
      for (int d = -(n - 1 - k); d <= n - 1 - l; ++d) {
        const int count = std::min(n - 1 - k, n - 1 - l - d) - (d < 0 ? -d : 0) + 1;
        if (count <= 0) continue;
        const long double c = 0.5L * (at(d + l) - at(d) - at(d + l - k) + at(d - k));
        sum += count * c * c;
      }
      cov[(k - 1) * lags + (l - 1)] = cov[(l - 1) * lags + (k - 1)] =
          static_cast<double>(2 * sum / ((n - k) * at(k) * (n - l) * at(l)));
    }
  return cov;
}

TEST(LogMeanSquareCovariance, FarDifferencesInClosedFormMatchTheTermByTermSum) {
  // Long series sum their far differences in closed form; every entry must
  // agree with the plain sum, across H (0.75 makes one power sum logarithmic).
  const int n = 20000, lags = 8;
  for (double h : {0.05, 0.3, 0.5, 0.75, 0.9, 0.99}) {
    const std::vector<double> c = exponent::logMeanSquareCovariance(n, lags, h);
    const std::vector<double> expected = termByTermCovariance(n, lags, h);
    for (int k = 1; k <= lags; ++k)
      for (int l = 1; l <= lags; ++l)
        EXPECT_NEAR(c[(k - 1) * lags + (l - 1)], expected[(k - 1) * lags + (l - 1)],
                    1e-11 * expected[(k - 1) * lags + (k - 1)])
            << "H " << h << " lags " << k << "," << l;
  }
}

TEST(LogMeanSquareCovariance, BrownianLagOneIsTwoOverTerms) {
  // Independent increments: Var S(1) = 2 (N - 1), Cov(S(1), S(2)) = 4 (N - 2).
  const int n = 500;
  const std::vector<double> c = exponent::logMeanSquareCovariance(n, 2, 0.5);
  EXPECT_NEAR(c[0], 2.0 / (n - 1), 1e-12);
  EXPECT_NEAR(c[1], 4.0 * (n - 2) / ((n - 1.0) * (n - 2.0) * 2.0), 1e-12);
}

TEST(LogMeanSquareCovariance, RefusesWhatItCannotServe) {
  EXPECT_THROW(exponent::logMeanSquareCovariance(100, 10, 1.0), std::invalid_argument);
  EXPECT_THROW(exponent::logMeanSquareCovariance(100, 10, 0.0), std::invalid_argument);
  EXPECT_THROW(exponent::logMeanSquareCovariance(20, 10, 0.5), std::invalid_argument);
}

TEST(GlsLine, ReturnsThePerfectLinesSlopeWhateverTheCovariance) {
  const std::vector<double> x = {0.0, 0.69, 1.10, 1.39, 1.61, 1.79};
  const std::size_t n = x.size();
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i)
    y[i] = -0.7 + 1.37 * x[i];
  std::vector<double> identity(n * n, 0.0), ar(n * n), exact;
  for (std::size_t i = 0; i < n; ++i)
    identity[i * n + i] = 1.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      ar[i * n + j] = std::pow(0.9, std::fabs(double(i) - j));
  exact = exponent::logMeanSquareCovariance(1000, static_cast<int>(n), 0.85);
  for (const auto* cov : {&identity, &ar, &exact}) {
    const exponent::GlsLine line = exponent::glsLine(x, y, *cov);
    EXPECT_NEAR(line.slope, 1.37, 1e-9);
    EXPECT_NEAR(line.intercept, -0.7, 1e-9);
    EXPECT_GT(line.slopeVariance, 0.0);
  }
}

TEST(GlsLine, IdentityCovarianceIsOrdinaryLeastSquares) {
  const std::vector<double> x = {1, 2, 3, 4}, y = {1.0, 2.5, 2.9, 4.4};
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_NEAR(exponent::glsLine(x, y, identity).slope, 1.06, 1e-12);  // sxy 5.3 / sxx 5
}

// An exact power law sigma^2 k^2H: every fit must return 2H, including the
// exponents near and past the model's edges that the interval relies on
// seeing unclipped.
TEST(SlopeFits, ReturnTheExponentOfAnExactPowerLaw) {
  const int n = 2000, lags = 20;
  exponent::MeanSquareGls meanSquare(n, lags);
  exponent::GlsSlope logGls(n, lags);
  for (double h : {0.03, 0.25, 0.5, 0.76, 0.93, 0.99, 1.1}) {
    std::vector<double> m(lags), y(lags);
    for (int k = 1; k <= lags; ++k) {
      m[k - 1] = 3.7 * std::pow(k, 2 * h);
      y[k - 1] = std::log(m[k - 1]);
    }
    EXPECT_NEAR(meanSquare.fit(m), 2 * h, 1e-5) << "H " << h;
    EXPECT_NEAR(logGls.fit(y), 2 * h, 1e-9) << "H " << h;
  }
}

TEST(SlopeFits, MeanSquaresDivideByTheirTermCounts) {
  const std::vector<double> sums = {99.0, 196.0, 291.0};
  const std::vector<double> m = exponent::meanSquares(sums, 100, 3);
  EXPECT_DOUBLE_EQ(m[0], 1.0);
  EXPECT_DOUBLE_EQ(m[1], 2.0);
  EXPECT_DOUBLE_EQ(m[2], 3.0);
}

// The inversion's common random numbers: the sampler fed the same stream of
// normals gives the same path at one exponent and a nearly equal one at a
// nearby exponent; another stream gives an unrelated one.
TEST(CommonRandomNumbers, SameStreamGivesNearlyTheSamePathAtANearbyExponent) {
  const int n = 500;
  std::vector<double> a1(n), b1(n), a2(n), b2(n), c(n), d(n);
  FgnSampler low(n, 0.70), near(n, 0.72);
  auto draw = [](FgnSampler& sampler, std::uint64_t stream, std::vector<double>& a,
                 std::vector<double>& b) {
    StandardNormal normal(stream);
    sampler.drawPair(normal, a, b);
  };
  draw(low, 7, a1, b1);
  draw(low, 7, a2, b2);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(b1, b2);
  draw(near, 7, c, d);
  double close = 0, apart = 0, norm = 0;
  draw(low, 8, a2, b2);
  for (int i = 0; i < n; ++i) {
    close += (a1[i] - c[i]) * (a1[i] - c[i]);
    apart += (a1[i] - a2[i]) * (a1[i] - a2[i]);
    norm += a1[i] * a1[i];
  }
  EXPECT_LT(close, 0.05 * norm);
  EXPECT_GT(apart, 0.5 * norm);
}

// The inversion's statistic: the mean-square GLS slope of the series whose
// increments are given.
struct InversionFixture : ::testing::Test {
  static constexpr int kPoints = 3000;
  static constexpr int kLags = 20;
  exponent::MeanSquareGls gls{kPoints, kLags};

  static std::vector<double> sums(std::span<const double> steps, int lags) {
    std::vector<double> x(steps.size() + 1, 0.0);
    for (std::size_t i = 1; i < x.size(); ++i)
      x[i] = x[i - 1] + steps[i - 1];
    std::vector<double> s(lags, 0.0);
    for (int k = 1; k <= lags; ++k)
      for (std::size_t j = 0; j + k < x.size(); ++j)
        s[k - 1] += (x[j + k] - x[j]) * (x[j + k] - x[j]);
    return s;
  }
  double slopeOf(std::span<const double> steps) {
    return gls.fit(exponent::meanSquares(sums(steps, kLags), kPoints, kLags));
  }
  exponent::SlopeStatistic statistic() {
    return [this](std::span<const double> steps) { return slopeOf(steps); };
  }
  exponent::InversionResult invert(double slope) {
    exponent::InversionOptions options;
    options.replicates = 60;
    options.seed = 11;
    const double centre = slope / 2;
    return exponent::invertSlopeTest(
        slope, kPoints, centre, std::sqrt(gls.slopeVariance(centre)) / 2, statistic(), options);
  }
};

TEST_F(InversionFixture, HoldsTheExponentOfASimulatedSeriesAndStaysInside) {
  for (double h : {0.3, 0.8, 0.97}) {
    const std::vector<double> steps = lagsf::test::fractionalGaussianNoise(kPoints - 1, h, 2024);
    const exponent::InversionResult r = invert(slopeOf(steps));
    EXPECT_LE(r.low, h) << "H " << h;
    EXPECT_GE(r.high, h) << "H " << h;
    EXPECT_LT(r.high - r.low, 0.2) << "H " << h;
    EXPECT_GE(r.low, 0.0);
    EXPECT_LE(r.high, 1.0);
    EXPECT_FALSE(r.pastLow || r.pastHigh) << "H " << h;
    EXPECT_GE(r.simulated, 3 * 60);
    // P_H(T <= t) falls as H rises.
    EXPECT_GE(r.below.front(), r.below.back());
  }
}

TEST_F(InversionFixture, SlopesPastTheModelAreClippedAndFlagged) {
  struct Case {
    double slope;
    bool pastLow, pastHigh, clippedLow, clippedHigh;
  };
  for (const Case& c : {Case{2.4, false, true, false, true}, Case{-0.3, true, false, true, false},
                        Case{1.985, false, false, false, true}}) {
    const exponent::InversionResult r = invert(c.slope);
    EXPECT_EQ(r.pastHigh, c.pastHigh) << "slope " << c.slope;
    EXPECT_EQ(r.pastLow, c.pastLow) << "slope " << c.slope;
    EXPECT_EQ(r.clippedHigh, c.clippedHigh) << "slope " << c.slope;
    EXPECT_EQ(r.clippedLow, c.clippedLow) << "slope " << c.slope;
    EXPECT_GE(r.low, 0.0);
    EXPECT_LE(r.high, 1.0);
    EXPECT_LE(r.low, r.high);
  }
}

TEST_F(InversionFixture, IsReproducibleForASeed) {
  const exponent::InversionResult a = invert(1.3), b = invert(1.3);
  EXPECT_EQ(a.low, b.low);
  EXPECT_EQ(a.high, b.high);
  EXPECT_EQ(a.exponents, b.exponents);
}

}  // namespace
