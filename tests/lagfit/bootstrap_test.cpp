// The moving-block bootstrap on series of known scaling: fractional Brownian
// motion with H = 0.3, 0.5 and 0.7 and a random walk, through the whole
// path a user takes (series -> the program's lag sums -> the table as lagsf
// writes it -> fit -> bootstrap).
#include "tools/lagfit/bootstrap.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/lag_kernels.h"
#include "tests/lagfit/fbm.h"
#include "tests/lagfit/table_format.h"
#include "tools/lagfit/table.h"

namespace lagsf::lagfit {
namespace {

// Lags 1..16 of 1,024 points: the small lags have the most pairs and feel the
// long memory of H = 0.7 least. Over 100 seeds each, the true exponent lies
// in the interval 99, 96 and 98 times for H = 0.3, 0.5 and 0.7 (95 % asked),
// so nine of ten is what an honest interval gives.
constexpr int kLength = 1024;
constexpr int kLastLag = 16;
constexpr int kResamples = 100;

struct Outcome {
  double slope, low, high;
};

// Fits lags 1..kLastLag of the series' table with the series length given,
// and bootstraps the slope's interval.
Outcome fitWithBootstrap(const std::vector<double>& path, std::uint64_t seed) {
  std::vector<float> series(kSeriesCapacity, 0.0f);
  for (int i = 0; i < kLength; ++i)
    series[i] = static_cast<float>(path[i]);
  std::vector<float> sums(kLagCount, 0.0f);
  addLagSums(series.data(), kLength, sums.data());
  const Table table = parseTable(test::tableFromSums(sums), "fbm.table");

  FitRequest request;
  request.firstLag = 1;
  request.lastLag = kLastLag;
  request.points = kLength;
  const FitPoints points = selectPoints(table, request);
  const LineFit fit = fitLine(points.x, points.y, points.w);
  BootstrapOptions options;
  options.resamples = kResamples;
  options.seed = seed;
  const BootstrapResult b =
      bootstrapSlope(std::span<const float>(series.data(), kLength), request, fit.slope, options);
  EXPECT_EQ(b.resamples, kResamples);
  EXPECT_EQ(b.dropped, 0);
  return {fit.slope, fit.slope - b.z * b.spread, fit.slope + b.z * b.spread};
}

class FractionalBrownianMotion : public ::testing::TestWithParam<double> {};

TEST_P(FractionalBrownianMotion, TrueExponentLiesInTheBootstrapIntervalInNineOfTenSeeds) {
  const double hurst = GetParam();
  int covered = 0;
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    const Outcome o =
        fitWithBootstrap(test::fractionalBrownianMotion(kLength, hurst, seed), 1000 + seed);
    const bool in = o.low / 2 <= hurst && hurst <= o.high / 2;
    covered += in;
    // An honest interval is also not a uselessly wide one.
    EXPECT_LT(o.high - o.low, 0.6) << "seed " << seed;
    EXPECT_GT(o.high - o.low, 0.0) << "seed " << seed;
    RecordProperty("seed" + std::to_string(seed), std::to_string(o.slope / 2) + " [" +
                                                      std::to_string(o.low / 2) + ", " +
                                                      std::to_string(o.high / 2) + "]");
  }
  EXPECT_GE(covered, 9) << "H = " << hurst;
}

INSTANTIATE_TEST_SUITE_P(Hurst, FractionalBrownianMotion, ::testing::Values(0.3, 0.5, 0.7));

TEST(RandomWalk, SlopeOneLiesInTheBootstrapInterval) {
  int covered = 0;
  for (std::uint64_t seed = 101; seed <= 110; ++seed) {
    const Outcome o = fitWithBootstrap(test::randomWalk(kLength, seed), 1000 + seed);
    covered += o.low <= 1.0 && 1.0 <= o.high;
  }
  EXPECT_GE(covered, 9);
}

TEST(Bootstrap, TheSeedFixesTheResult) {
  const std::vector<double> path = test::fractionalBrownianMotion(kLength, 0.6, 5);
  std::vector<float> series(path.begin(), path.end());
  FitRequest request;
  request.lastLag = 20;
  BootstrapOptions options;
  options.resamples = 20;
  options.seed = 42;
  const BootstrapResult a = bootstrapSlope(series, request, 1.0, options);
  const BootstrapResult b = bootstrapSlope(series, request, 1.0, options);
  EXPECT_EQ(a.slopes, b.slopes);
  options.seed = 43;
  const BootstrapResult c = bootstrapSlope(series, request, 1.0, options);
  EXPECT_NE(a.slopes, c.slopes);
  EXPECT_EQ(a.block, 20);
  EXPECT_NEAR(a.z, 1.959963984540054, 1e-12);
  EXPECT_LE(a.percentileLow, a.percentileHigh);
}

TEST(Bootstrap, OneBlockOfTheWholeSeriesGivesItBack) {
  // With one block as long as all increments the only start is 0: every
  // resample is the series itself, so every slope is the same.
  const std::vector<double> path = test::randomWalk(200, 9);
  std::vector<float> series(path.begin(), path.end());
  FitRequest request;
  request.lastLag = 10;
  BootstrapOptions options;
  options.resamples = 10;
  options.block = 199;
  const BootstrapResult r = bootstrapSlope(series, request, 1.0, options);
  ASSERT_EQ(r.resamples, 10);
  EXPECT_EQ(r.sd, 0.0);
  // The spread is measured about the given centre.
  EXPECT_NEAR(r.spread, std::fabs(r.slopes[0] - 1.0), 1e-12);
  std::vector<float> buffer(kSeriesCapacity, 0.0f);
  std::copy(series.begin(), series.end(), buffer.begin());
  std::vector<float> sums(kLagCount, 0.0f);
  addLagSums(buffer.data(), 200, sums.data());
  std::vector<double> x, y;
  for (int k = 1; k <= 10; ++k) {
    x.push_back(std::log(double(k)));
    y.push_back(std::log(double(sums[k - 1])));
  }
  EXPECT_NEAR(r.slopes[0], fitLine(x, y, {}).slope, 1e-6);
}

TEST(Bootstrap, DefaultBlock) {
  struct Case {
    int length, lastLag, block;
  };
  const Case cases[] = {
      {5000, 300, 300},   // the fit range's last lag
      {5000, 3, 18},      // at least the cube root of 4999 increments
      {3177, 1000, 794},  // at most a quarter of the increments
      {3, 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(defaultBlock(c.length, c.lastLag), c.block) << c.length << " " << c.lastLag;
  }
}

}  // namespace
}  // namespace lagsf::lagfit
