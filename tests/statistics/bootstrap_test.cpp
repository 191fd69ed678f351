// The moving-block bootstrap, kept for series that are not fBm-like: a
// random walk (independent increments, its home ground) through the whole
// path a user takes (series -> the program's lag sums -> the table as lagsf
// writes it -> fit -> bootstrap), the seed, and the interval's bookkeeping.
#include "statistics/bootstrap.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/lag_kernels.h"
#include "statistics/table_reader.h"
#include "tests/support/fbm.h"
#include "tests/support/tables.h"

namespace lagsf::stats {
namespace {

// Lags 1..16 of 1,024 points.
constexpr int kLength = 1024;
constexpr int kLastLag = 16;
constexpr int kResamples = 100;

struct Outcome {
  double slope, low, high;
};

// Fits lags 1..kLastLag of the series' table with the series length given,
// and bootstraps the slope's interval.
Outcome fitWithBootstrap(const std::vector<double>& path, std::uint64_t seed) {
  std::vector<float> series(kLength, 0.0f);
  for (int i = 0; i < kLength; ++i)
    series[i] = static_cast<float>(path[i]);
  std::vector<float> sums(kLagCount, 0.0f);
  addLagSums(series, sums);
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
  const BootstrapResult b = bootstrapSlope(series, request, fit.slope, options);
  EXPECT_EQ(b.resamples, kResamples);
  EXPECT_EQ(b.dropped, 0);
  return {fit.slope, fit.slope - b.z * b.sd, fit.slope + b.z * b.sd};
}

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

// The resamples' shift from the table's slope is the method's own (joined
// blocks break the correlations) and is reported, not counted as width: the
// spread about the slope splits exactly into the scatter and the shift.
TEST(Bootstrap, TheShiftIsReportedApartFromTheScatter) {
  const std::vector<double> path = test::fractionalBrownianMotion(kLength, 0.2, 8);
  std::vector<float> series(path.begin(), path.end());
  FitRequest request;
  request.lastLag = 50;
  request.points = kLength;
  BootstrapOptions options;
  options.resamples = 50;
  const double centre = 0.4;
  const BootstrapResult r = bootstrapSlope(series, request, centre, options);
  ASSERT_EQ(r.resamples, 50);
  const double n = r.resamples;
  EXPECT_NEAR(r.spread * r.spread,
              (n - 1) / n * r.sd * r.sd + (r.mean - centre) * (r.mean - centre), 1e-12);
  // With H = 0.2 the joins shift the slopes upward.
  EXPECT_GT(r.mean - centre, 0.5 * r.sd);
}

TEST(Bootstrap, LargestBlockLeavesTwoStarts) {
  EXPECT_EQ(largestBlock(200), 198);  // 199 increments: starts 0 and 1
  const std::vector<double> path = test::randomWalk(200, 9);
  std::vector<float> series(path.begin(), path.end());
  FitRequest request;
  request.lastLag = 10;
  BootstrapOptions options;
  options.resamples = 40;
  options.block = largestBlock(200);
  const BootstrapResult r = bootstrapSlope(series, request, 1.0, options);
  EXPECT_GT(r.sd, 0.0);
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
}  // namespace lagsf::stats
