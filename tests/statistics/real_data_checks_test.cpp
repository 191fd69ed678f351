// Guards the machinery of the checks of what real records bring (a noise
// analysed as a walk, a floor of measurement noise, volatility clustering,
// a cycle, spikes) on small series and curves with known answers. How often
// they warn on real series is the study program's business.
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/cycle_check.h"
#include "statistics/fgn.h"
#include "statistics/gls_slope.h"
#include "statistics/measurement_noise.h"
#include "statistics/noise_check.h"
#include "statistics/spike_check.h"
#include "statistics/volatility.h"

namespace ls = lagsf::stats;

namespace {

// Curves of lags 1..n: `count` straight lines of slope 2h plus independent
// noise, what fBm resamples look like to the checks, without the cost.
std::vector<std::vector<double>> lines(int n, double h, double noise, int count = 199,
                                       std::uint64_t seed = 3) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, noise);
  std::vector<std::vector<double>> out(static_cast<std::size_t>(count),
                                       std::vector<double>(static_cast<std::size_t>(n)));
  for (auto& c : out)
    for (int k = 1; k <= n; ++k)
      c[k - 1] = 2 * h * std::log(static_cast<double>(k)) + normal(random);
  return out;
}

std::vector<double> lnLags(int n) {
  std::vector<double> x;
  for (int k = 1; k <= n; ++k)
    x.push_back(std::log(static_cast<double>(k)));
  return x;
}

// A stationary noise's mean square (fGn of exponent h) saturates; a walk's
// line does not: the first is named, the second not, whatever its slope.
TEST(NoiseCheck, NamesASaturatingCurveAndPassesALine) {
  const int n = 50;
  const std::vector<double> x = lnLags(n);
  for (double h : {0.7, 0.9}) {
    std::vector<double> noise(n);
    for (int k = 1; k <= n; ++k)
      noise[k - 1] = 0.5 + std::log(1.0 - ls::fgnAutocovariance(k, h));
    const ls::NoiseCheck c = ls::checkNoise(x, noise, lines(n, 0.05, 0.02), 0.03);
    EXPECT_TRUE(c.warns) << h;
    EXPECT_NEAR(c.pValue, 1.0 / 200, 1e-12) << h;
    EXPECT_GT(c.statistic, 0.9) << h;
    EXPECT_NEAR(c.noiseHurst, h, 0.021) << h;  // the shape's exponent, on its grid
    EXPECT_GT(c.lowerSlope, 2 * c.upperSlope) << h;
  }
  for (double h : {0.1, 0.5, 0.9}) {
    std::vector<double> walk(n);
    for (int k = 1; k <= n; ++k)
      walk[k - 1] = 2 * h * x[k - 1];
    const ls::NoiseCheck c = ls::checkNoise(x, walk, lines(n, h, 0.02), 0.03);
    EXPECT_FALSE(c.warns) << h;
    EXPECT_LT(c.statistic, 0.0) << h;  // the line fits, a noise's shape does not
  }
  EXPECT_THROW(ls::checkNoise(x, std::vector<double>(n - 1), lines(n, 0.5, 0.02), 0.03),
               std::invalid_argument);
  EXPECT_THROW(ls::checkNoise(x, std::vector<double>(n), lines(n, 0.5, 0.02, 10), 0.03),
               std::invalid_argument);
}

// The floor model's fit recovers the scale, the exponent and the floor of
// mean squares that follow it exactly, a floor of 0 included.
TEST(MeasurementNoise, FloorFitRecoversTheModel) {
  const int points = 5000, lags = 50;
  ls::exponent::MeanSquareGls gls(points, lags);
  struct Case {
    double h, scale, floor;
  } const cases[] = {{0.3, 1.0, 0.0}, {0.5, 2.0, 0.18}, {0.7, 1.0, 0.02}, {0.95, 0.5, 0.5}};
  for (const Case& c : cases) {
    std::vector<double> m(lags);
    for (int k = 1; k <= lags; ++k)
      m[k - 1] = c.scale * std::pow(k, 2 * c.h) + c.floor;
    const ls::FloorFit fit = ls::fitFloor(gls.inverseAt(c.h), m);
    EXPECT_NEAR(fit.slope, 2 * c.h, 1e-4) << c.h;
    EXPECT_NEAR(fit.scale, c.scale, 1e-4 * c.scale) << c.h;
    EXPECT_NEAR(fit.floor, c.floor, 1e-4 * c.scale) << c.h;
    EXPECT_NEAR(fit.share(), c.floor / (c.scale + c.floor), 1e-4) << c.h;
  }
}

// The test of a floor: mean squares with one stand out from curves without
// one (and then the interval is made, around the floor model's H, and the
// same seed gives the same bits); mean squares without one do not.
TEST(MeasurementNoise, TestsTheFloorAndInvertsUnderIt) {
  const int points = 2000, lags = 20;
  ls::exponent::MeanSquareGls gls(points, lags);
  const std::vector<std::vector<double>> curves = lines(lags, 0.7, 0.01, 99);
  std::vector<double> floored(lags), plain(lags);
  for (int k = 1; k <= lags; ++k) {
    plain[k - 1] = (points - k) * std::pow(k, 1.4);
    floored[k - 1] = (points - k) * (std::pow(k, 1.4) + 0.3);
  }
  const ls::MeasurementNoise none = ls::checkMeasurementNoise(gls, plain, curves, 0.01, 20, 5, 2);
  EXPECT_FALSE(none.warns);
  EXPECT_FALSE(none.intervalMade);
  const ls::MeasurementNoise a = ls::checkMeasurementNoise(gls, floored, curves, 0.01, 20, 5, 2);
  ASSERT_TRUE(a.warns);
  EXPECT_NEAR(a.pValue, 0.01, 1e-12);
  EXPECT_NEAR(a.fit.slope, 1.4, 1e-3);
  ASSERT_TRUE(a.intervalMade);
  EXPECT_EQ(a.replicates, 20);
  EXPECT_LT(a.inversion.low, a.inversion.high);
  EXPECT_GT(a.inversion.low, 0.0);
  EXPECT_LT(a.inversion.high, 1.0);
  const ls::MeasurementNoise b = ls::checkMeasurementNoise(gls, floored, curves, 0.01, 20, 5, 1);
  EXPECT_EQ(a.inversion.low, b.inversion.low);  // the threads do not change a bit
  EXPECT_EQ(a.inversion.high, b.inversion.high);
}

// Engle's test: Gaussian increments pass, and so do increments with strong
// linear correlation, which the whitening takes out (their squares are
// correlated too); increments whose variance comes in spells do not.
TEST(Volatility, TestsClusteringOfTheWhitenedIncrements) {
  const int n = 4000;
  ls::StandardNormal normal(9);
  std::vector<double> gaussian(n), correlated(n), garch(n);
  double previous = 0.0, variance = 1.0, step = 0.0;
  for (int i = 0; i < n; ++i) {
    gaussian[i] = normal();
    correlated[i] = previous = 0.8 * previous + normal();
    variance = 0.05 + 0.15 * step * step + 0.8 * variance;
    garch[i] = step = std::sqrt(variance) * normal();
  }
  EXPECT_GT(ls::testVolatility(gaussian).pValue, 0.01);
  EXPECT_GT(ls::testVolatility(correlated).pValue, 0.01);
  const ls::VolatilityTest clustered = ls::testVolatility(garch);
  EXPECT_LT(clustered.pValue, 1e-6);
  EXPECT_EQ(clustered.used, n - 10 - 5);
  EXPECT_THROW(ls::testVolatility(std::vector<double>(99, 1.0)), std::invalid_argument);
}

// The wild bootstrap's spread: near the model's on a Gaussian walk, larger
// on one whose increments are quiet for half the record and wild for the
// other (their sizes, which the signs keep, make the mean squares vary).
TEST(Volatility, WildSpreadSeesVolatility) {
  const int n = 3000;
  ls::exponent::MeanSquareGls gls(n, 20);
  ls::StandardNormal normal(4);
  std::vector<float> walk(n), spells(n);
  double a = 0, b = 0;
  for (int i = 1; i < n; ++i) {
    const double z = normal();
    walk[i] = static_cast<float>(a += z);
    spells[i] = static_cast<float>(b += z * ((i / 300) % 2 == 0 ? 0.3 : 3.0));
  }
  const ls::VolatilitySpread calm = ls::volatilitySpread(gls, walk, 200, 1, 2);
  EXPECT_NEAR(calm.sd / calm.modelSd, 1.0, 0.2);
  const ls::VolatilitySpread wild = ls::volatilitySpread(gls, spells, 200, 1, 2);
  EXPECT_GT(wild.factor, 1.3);
  EXPECT_EQ(wild.resamples, 200);
  // The same seed on another number of threads: the same bits.
  EXPECT_EQ(ls::volatilitySpread(gls, spells, 200, 1, 1).sd, wild.sd);
}

// The widened interval: the same with a factor 1, the distances to the
// estimate times the factor otherwise, kept inside [0, 1].
TEST(Volatility, WidensAboutTheEstimateInsideTheModel) {
  struct Case {
    double factor, h, low, high, wantLow, wantHigh;
    bool clippedLow, clippedHigh;
  } const cases[] = {
      {1.0, 0.5, 0.45, 0.56, 0.45, 0.56, false, false},
      {2.0, 0.5, 0.45, 0.56, 0.40, 0.62, false, false},
      {3.0, 0.05, 0.02, 0.09, 0.0, 0.17, true, false},
      {3.0, 0.95, 0.9, 0.99, 0.8, 1.0, false, true},
  };
  for (const Case& c : cases) {
    ls::VolatilityCheck check;
    check.spread.factor = c.factor;
    ls::widenInterval(check, c.h, c.low, c.high);
    EXPECT_NEAR(check.low, c.wantLow, 1e-12) << c.factor << " " << c.h;
    EXPECT_NEAR(check.high, c.wantHigh, 1e-12) << c.factor << " " << c.h;
    EXPECT_EQ(check.clippedLow, c.clippedLow);
    EXPECT_EQ(check.clippedHigh, c.clippedHigh);
  }
}

// A walk's curve with a cycle's hump: named, with the window where it falls
// between the half period and the period, and the period fitted; a line, or
// a line with a kink (a crossover), never falls.
TEST(CycleCheck, NamesADipAndItsPeriod) {
  const int n = 100;
  std::vector<int> lags;
  for (int k = 1; k <= n; ++k)
    lags.push_back(k);
  // A^2 large enough that the hump's fall outruns the walk's rise.
  for (const auto& [period, squared] : {std::pair{24.0, 36.0}, std::pair{40.0, 100.0}}) {
    std::vector<double> y(n);
    for (int k = 1; k <= n; ++k)
      y[k - 1] = std::log(std::pow(k, 1.4) + squared * (1 - std::cos(2 * M_PI * k / period)));
    const ls::CycleCheck c = ls::checkCycle(lags, y, lines(n, 0.6, 0.02), 0.01);
    EXPECT_TRUE(c.warns) << period;
    EXPECT_NEAR(c.period, period, 0.02 * period) << period;
    EXPECT_GE(c.fallsFrom, period / 2 - 1) << period;
    EXPECT_LE(c.fallsTo, period + 1) << period;
  }
  std::vector<double> line(n), kink(n);
  for (int k = 1; k <= n; ++k) {
    line[k - 1] = 1.2 * std::log(k);
    kink[k - 1] = k <= 10 ? 0.4 * std::log(k) : 0.4 * std::log(10) + 1.6 * std::log(k / 10.0);
  }
  for (const auto& y : {line, kink}) {
    const ls::CycleCheck c = ls::checkCycle(lags, y, lines(n, 0.6, 0.02), 0.01);
    EXPECT_FALSE(c.warns);
    EXPECT_EQ(c.statistic, 0.0);
    EXPECT_EQ(c.period, 0.0);
  }
}

// Spikes: values that stand out from both neighbours, found where they are
// (counted from 1), their size in robust scales; a step, a gap beside a
// jump and a lone large increment are none.
TEST(SpikeCheck, FindsValuesThatStandOutFromBothNeighbours) {
  ls::StandardNormal normal(2);
  std::vector<float> walk(1000);
  double v = 0;
  for (float& x : walk)
    x = static_cast<float>(v += normal());
  const ls::SpikeCheck calm = ls::checkSpikes(walk);
  EXPECT_FALSE(calm.warns);
  EXPECT_NEAR(calm.scale, 1.0, 0.1);

  std::vector<float> spiked = walk;
  spiked[99] += 50.0f;    // point 100
  spiked[499] -= 30.0f;   // point 500
  spiked[700] += 200.0f;  // a step from point 701 on
  for (std::size_t i = 701; i < spiked.size(); ++i)
    spiked[i] += 200.0f;
  spiked[850] = NAN;  // a gap beside a jump
  spiked[851] += 80.0f;
  const ls::SpikeCheck c = ls::checkSpikes(spiked);
  EXPECT_TRUE(c.warns);
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.at, (std::vector<int>{100, 500}));
  const double expected = std::min(std::fabs(static_cast<double>(spiked[99]) - spiked[98]),
                                   std::fabs(static_cast<double>(spiked[99]) - spiked[100])) /
                          c.scale;
  EXPECT_NEAR(c.largest, expected, 1e-9);
  EXPECT_THROW(ls::checkSpikes(std::vector<float>(2, 0.0f)), std::invalid_argument);
}

}  // namespace
