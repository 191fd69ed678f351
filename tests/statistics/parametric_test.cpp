// The parametric bootstrap: an interval that holds the true exponent on a
// few seeds of exact fBm (the study program measures its coverage over
// hundreds).
#include "statistics/parametric.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/fgn.h"
#include "statistics/resample_sums.h"

namespace lagsf::stats {
namespace {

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
