// The parametric bootstrap's machinery: the arithmetic-only logarithm,
// exponential and normal variates that make a seed give the same samples
// everywhere, fractional Gaussian noise with the right covariance, and an
// interval that holds the true exponent on a few seeds of exact fBm (the
// study program measures its coverage over hundreds).
#include "statistics/parametric.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/fgn.h"
#include "statistics/resample_sums.h"

namespace lagsf::stats {
namespace {

TEST(PortableMath, AgreesWithTheLibraryToAFewUnitsInTheLastPlace) {
  for (double x : {1e-300, 2.2e-308, 1e-10, 0.1, 0.5, 0.70710678, 0.999999, 1.0, 1.000001, 1.5, 2.0,
                   3.14159, 10.0, 1000.0, 12345.678, 1e10, 1e300}) {
    const double exact = std::log(x);
    EXPECT_NEAR(portableLog(x), exact, 4e-16 * std::max(1.0, std::fabs(exact))) << x;
  }
  EXPECT_EQ(portableLog(1.0), 0.0);
  for (double x : {-700.0, -20.0, -1.0, -0.3, 0.0, 1e-9, 0.34657, 0.7, 1.0, 5.5, 100.0, 700.0}) {
    EXPECT_NEAR(portableExp(x) / std::exp(x), 1.0, 8e-16) << x;
  }
}

// The first variates of seed 1, bit for bit: a change of the generator, the
// transform or their arithmetic changes every interval lagfit prints.
TEST(StandardNormal, FixedSequenceAndMoments) {
  StandardNormal pinned(1);
  EXPECT_EQ(pinned(), -0x1.42c3b2b722171p-5);
  EXPECT_EQ(pinned(), -0x1.8c1da014dda09p-2);
  EXPECT_EQ(pinned(), -0x1.fdd85e535a47ap-3);

  StandardNormal normal(7);
  const int n = 200000;
  double sum = 0, squares = 0, fourth = 0;
  for (int i = 0; i < n; ++i) {
    const double z = normal();
    sum += z;
    squares += z * z;
    fourth += z * z * z * z;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(squares / n, 1.0, 0.01);
  EXPECT_NEAR(fourth / n, 3.0, 0.06);
}

// The variates are made a block at a time with the logarithms taken lane by
// lane; they must be the polar method's, one at a time, bit for bit, across
// many blocks (every count of accepted pairs, the padded last lanes).
TEST(StandardNormal, BlocksGiveThePolarMethodsSequence) {
  for (std::uint64_t seed : {1u, 99u}) {
    StandardNormal normal(seed);
    std::mt19937_64 random(seed);
    for (int i = 0; i < 100000; i += 2) {
      double u = 0, v = 0, s = 0;
      do {
        u = static_cast<double>(random() >> 11) * 0x1.0p-52 - 1.0;
        v = static_cast<double>(random() >> 11) * 0x1.0p-52 - 1.0;
        s = u * u + v * v;
      } while (s >= 1.0 || s == 0.0);
      const double factor = std::sqrt(-2.0 * portableLog(s) / s);
      ASSERT_EQ(normal(), u * factor) << "variate " << i << ", seed " << seed;
      ASSERT_EQ(normal(), v * factor) << "variate " << i + 1 << ", seed " << seed;
    }
  }
}

TEST(SmoothSize, SmallestProductOfTwoThreeAndFive) {
  const std::pair<std::size_t, std::size_t> cases[] = {
      {1, 1}, {7, 8}, {1999, 2000}, {19999, 20000}, {49999, 50000}, {2049, 2160}};
  for (auto [n, m] : cases)
    EXPECT_EQ(smoothSize(n), m) << n;
}

// Sample autocovariances of many draws against
// gamma(k) = (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2, for an anti-persistent and
// a persistent H; the two samples of one draw are uncorrelated.
TEST(FgnSampler, CovarianceOfFractionalGaussianNoise) {
  for (double h : {0.2, 0.8}) {
    const int n = 37;  // an embedding of 2 * 40
    FgnSampler sampler(n, h);
    StandardNormal normal(11);
    std::vector<double> a(n), b(n);
    const int pairs = 6000;
    std::vector<double> cov(4, 0.0);
    double cross = 0;
    for (int r = 0; r < pairs; ++r) {
      sampler.drawPair(normal, a, b);
      for (const std::vector<double>* s : {&a, &b}) {
        for (int k = 0; k < 4; ++k) {
          const int lag = k == 3 ? 20 : k;
          cov[k] += (*s)[5] * (*s)[5 + lag];
        }
      }
      cross += a[5] * b[5];
    }
    for (int k = 0; k < 4; ++k) {
      const double lag = k == 3 ? 20 : k;
      const double gamma = 0.5 * (std::pow(lag + 1, 2 * h) - 2 * std::pow(lag, 2 * h) +
                                  std::pow(std::fabs(lag - 1), 2 * h));
      EXPECT_NEAR(cov[k] / (2 * pairs), gamma, 0.04) << "H " << h << " lag " << lag;
    }
    EXPECT_NEAR(cross / pairs, 0.0, 0.05) << "H " << h;
  }
}

// Exact fBm of 2,000 points, lags 1:100 (the default for that N), through
// the bootstrap as lagfit runs it.
struct Fitted {
  double slope;
  ParametricResult result;
};

Fitted fitAndBootstrap(double h, std::uint64_t seed, int resamples) {
  const int n = 2000;
  FgnSampler truth(n - 1, h);
  StandardNormal normal(900000 + seed);
  std::vector<double> a(n - 1), b(n - 1);
  truth.drawPair(normal, a, b);
  std::vector<float> series(n);
  double value = 0;
  for (int i = 1; i < n; ++i) {
    value += a[i - 1];
    series[i] = static_cast<float>(value);
  }
  FitRequest request;
  request.points = n;
  request.lastLag = defaultLastLag(1000, n);
  std::vector<float> sums;
  fitRangeLagSums(series, request.lastLag, sums);
  const FitPoints p = pointsFromSums(sums, request, n);
  const double slope = fitLine(p.x, p.y, p.w).slope;
  ParametricOptions options;
  options.resamples = resamples;
  options.seed = seed;
  return {slope, parametricBootstrap(request, slope, options)};
}

TEST(ParametricBootstrap, HoldsTheTrueExponentOnAFewSeeds) {
  for (double h : {0.2, 0.5, 0.8}) {
    int covered = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      const Fitted run = fitAndBootstrap(h, seed, 100);
      const ParametricResult& r = run.result;
      ASSERT_EQ(r.resamples, 100);
      EXPECT_LT(r.ciLow, run.slope);
      EXPECT_GT(r.ciHigh, run.slope);
      // Not a uselessly wide interval either: the real spread of the slope
      // here is about 0.05 to 0.1.
      EXPECT_LT(r.ciHigh - r.ciLow, 0.6);
      covered += r.ciLow <= 2 * h && 2 * h <= r.ciHigh;
    }
    EXPECT_GE(covered, 7) << "H = " << h;
  }
}

TEST(ParametricBootstrap, BasicIntervalFromTheResamplesAndTheSeed) {
  const Fitted run = fitAndBootstrap(0.5, 3, 40);
  const ParametricResult& r = run.result;
  EXPECT_DOUBLE_EQ(r.hurst, run.slope / 2);
  // The interval reflects the resamples' quantiles about the simulated slope.
  EXPECT_DOUBLE_EQ(r.ciLow, run.slope - (r.percentileHigh - 2 * r.hurst));
  EXPECT_DOUBLE_EQ(r.ciHigh, run.slope - (r.percentileLow - 2 * r.hurst));
  EXPECT_EQ(fitAndBootstrap(0.5, 3, 40).result.slopes, r.slopes);
  EXPECT_NE(fitAndBootstrap(0.5, 4, 40).result.slopes, r.slopes);
}

// A slope outside what fBm gives (here 0, white noise) is simulated at the
// nearest H allowed, and the interval still surrounds the table's slope.
TEST(ParametricBootstrap, SlopeAtTheEdgeIsSimulatedInsideTheRange) {
  FitRequest request;
  request.points = 3000;
  request.lastLag = 100;
  ParametricOptions options;
  options.resamples = 40;
  const ParametricResult r = parametricBootstrap(request, -0.004, options);
  EXPECT_EQ(r.hurst, 0.01);
  EXPECT_LT(r.ciLow, -0.004);
  EXPECT_GT(r.ciHigh, -0.004);
}

}  // namespace
}  // namespace lagsf::stats
