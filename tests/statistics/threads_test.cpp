// The statistics' simulations on threads: every pair of series has its own
// stream, so the number of threads changes no result; a failure on one
// thread stops the others and reaches the caller; the shares run on the
// caller's cores at most, and a threaded step inside a share starts no
// thread of its own. This suite runs under ThreadSanitizer too.
#include "statistics/worker_threads.h"

#include <atomic>
#include <cmath>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/on_processors.h"

#include "numeric/lag_kernels.h"
#include "platform/threads.h"
#include "statistics/fgn.h"
#include "statistics/gls_slope.h"
#include "statistics/multifractal.h"
#include "statistics/parametric.h"
#include "statistics/slope_inversion.h"

namespace lagsf::stats {
namespace {

TEST(WorkerThreads, EveryShareRunsOnceAndAFailureStopsTheRest) {
  std::vector<int> ran(4, 0);
  runOnThreads(4, [&](int t, const std::atomic<bool>&) { ++ran[t]; });
  EXPECT_EQ(ran, (std::vector<int>{1, 1, 1, 1}));

  // Share 1 fails at once; the others test `stop` between their pieces and
  // end early; the failure is rethrown here.
  std::atomic<int> pieces = 0;
  EXPECT_THROW(runOnThreads(3,
                            [&](int t, const std::atomic<bool>& stop) {
                              if (t == 1) throw std::runtime_error("share 1");
                              for (int i = 0; i < 100000000 && !stop; ++i)
                                ++pieces;
                            }),
               std::runtime_error);
  EXPECT_LT(pieces.load(), 200000000);
}

// Five shares on one, two or three cores: each runs once, share 0 on the
// caller, on at most as many threads as there are cores (the caller among
// them); the lag sums of a long series inside each share stay on its
// thread, so no more threads run at once than the cores.
TEST(WorkerThreads, ShareTheCallersCoresAndTheStepsInsideStartNoThreads) {
  std::vector<float> series(20000);
  for (std::size_t i = 0; i < series.size(); ++i)
    series[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
  std::vector<float> want(1000, 0.0f);
  addLagSums(series, want);
  for (const std::size_t cores : {1u, 2u, 3u}) {
    const std::vector<int> processors = test::firstProcessors(cores);
    if (processors.empty()) continue;
    SCOPED_TRACE(testing::Message() << cores << " cores");
    std::vector<int> ran(5, 0);
    std::vector<std::vector<float>> sums(5, std::vector<float>(1000, 0.0f));
    std::thread::id caller, first;
    platform::ThreadRecord record;
    ASSERT_TRUE(test::runOnProcessors(processors, [&] {
      caller = std::this_thread::get_id();
      platform::resetThreadRecord();
      runOnThreads(5, [&](int t, const std::atomic<bool>&) {
        ++ran[static_cast<std::size_t>(t)];
        if (t == 0) first = std::this_thread::get_id();
        addLagSums(series, sums[static_cast<std::size_t>(t)]);
      });
      record = platform::threadRecord();
    }));
    EXPECT_EQ(ran, (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(first, caller);
    // Started, not running at once, which a slow start (a sanitizer) lowers.
    EXPECT_EQ(record.started, static_cast<int>(cores) - 1);
    EXPECT_LE(record.most, static_cast<int>(cores) - 1);
    for (const std::vector<float>& s : sums)
      EXPECT_EQ(s, want);
  }
}

// Each pair of resamples has its own stream, so the threads that draw them
// change nothing: not the slopes, not their order, not the curves (an odd
// count leaves the last pair's second series out).
TEST(ParametricBootstrap, ThreadsChangeNothing) {
  FitRequest request;
  request.points = 1500;
  request.lastLag = 60;
  ParametricOptions options;
  options.resamples = 41;
  options.seed = 5;
  const ParametricResult one = parametricBootstrap(request, 1.2, options);
  options.threads = 3;
  const ParametricResult three = parametricBootstrap(request, 1.2, options);
  EXPECT_EQ(one.slopes.size(), 41u);
  EXPECT_EQ(three.slopes, one.slopes);
  EXPECT_EQ(three.curves, one.curves);
  EXPECT_EQ(three.ciLow, one.ciLow);
  EXPECT_EQ(simulatedCurves(1500, 30, 0.7, 9, 5, {}, 1),
            simulatedCurves(1500, 30, 0.7, 9, 5, {}, 2));
}

// The orders' bootstraps (the cascade's walks, fBm's, the second point, the
// surrogate nulls, the signed orders' symmetric surrogates) draw each pair
// of walks from a stream of its own on whichever thread takes it: three
// cores give the bits of one.
TEST(OrdersBootstraps, ThreadsChangeNothing) {
  const int n = 1200;
  StandardNormal z(9);
  std::vector<double> x(n, 0.0);
  for (int i = 1; i < n; ++i)
    x[i] = x[i - 1] + z() * (1.0 + 0.5 * std::sin(i / 50.0));
  MultifractalRequest request;
  request.orders = {1, 2, 3};
  request.signedOrders = true;
  MultifractalOptions options;
  options.resamples = 20;
  options.seed = 3;
  const auto run = [&](int cores) {
    const platform::CoreLimit limit(cores);
    return analyseMultifractal(x, request, options);
  };
  // The same bits, NaN (a withheld number) included.
  const auto same = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; };
  const MultifractalResult one = run(1);
  const MultifractalResult three = run(3);
  // The bootstraps ran: intervals, the test and the signed orders' p-values.
  ASSERT_FALSE(one.orders.empty());
  EXPECT_FALSE(std::isnan(one.orders[0].ciLow));
  EXPECT_FALSE(std::isnan(one.pValue));
  ASSERT_FALSE(one.signedOrders.empty());
  EXPECT_FALSE(std::isnan(one.signedOrders[0].pValue));
  ASSERT_EQ(three.orders.size(), one.orders.size());
  for (std::size_t i = 0; i < one.orders.size(); ++i) {
    EXPECT_TRUE(same(three.orders[i].zeta, one.orders[i].zeta));
    EXPECT_TRUE(same(three.orders[i].ciLow, one.orders[i].ciLow));
    EXPECT_TRUE(same(three.orders[i].ciHigh, one.orders[i].ciHigh));
  }
  EXPECT_TRUE(same(three.lambda2Low, one.lambda2Low));
  EXPECT_TRUE(same(three.lambda2High, one.lambda2High));
  EXPECT_TRUE(same(three.pValue, one.pValue));
  ASSERT_EQ(three.nulls.size(), one.nulls.size());
  for (std::size_t i = 0; i < one.nulls.size(); ++i)
    EXPECT_TRUE(same(three.nulls[i].pValue, one.nulls[i].pValue));
  ASSERT_EQ(three.signedOrders.size(), one.signedOrders.size());
  for (std::size_t i = 0; i < one.signedOrders.size(); ++i)
    EXPECT_TRUE(same(three.signedOrders[i].pValue, one.signedOrders[i].pValue));
}

// The GLS slope of the walk whose steps are given, its sums formed directly.
double slopeOfSteps(exponent::MeanSquareGls& gls, std::span<const double> steps, int points,
                    int lags) {
  std::vector<double> x(steps.size() + 1, 0.0);
  for (std::size_t i = 1; i < x.size(); ++i)
    x[i] = x[i - 1] + steps[i - 1];
  std::vector<double> sums(static_cast<std::size_t>(lags), 0.0);
  for (int k = 1; k <= lags; ++k)
    for (std::size_t j = 0; j + k < x.size(); ++j)
      sums[k - 1] += (x[j + k] - x[j]) * (x[j + k] - x[j]);
  return gls.fit(exponent::meanSquares(sums, points, lags));
}

// Pair p takes stream p on whichever thread draws it: the interval from three
// threads, each with a statistic of its own and one shared fit (whose nodes
// are formed on first use), is the one from one.
TEST(SlopeInversion, ThreadsChangeNothing) {
  constexpr int kPoints = 600, kLags = 6;
  exponent::MeanSquareGls gls(kPoints, kLags);
  const auto statistic = [&gls](std::span<const double> steps) {
    return slopeOfSteps(gls, steps, kPoints, kLags);
  };
  exponent::InversionOptions options;
  options.replicates = 30;
  options.seed = 4;
  const double slope = 1.1, centre = slope / 2, se = std::sqrt(gls.slopeVariance(centre)) / 2;
  const exponent::InversionResult one =
      exponent::invertSlopeTest(slope, kPoints, centre, se, statistic, options);
  exponent::MeanSquareGls fresh(kPoints, kLags);  // nodes formed by the threads
  const auto freshStatistic = [&fresh](std::span<const double> steps) {
    return slopeOfSteps(fresh, steps, kPoints, kLags);
  };
  options.threads = 3;
  int made = 0;
  const exponent::InversionResult three = exponent::invertSlopeTest(
      slope, kPoints, centre, se,
      [&](int) {
        ++made;
        return exponent::SlopeStatistic(freshStatistic);
      },
      options);
  EXPECT_EQ(made, 3);
  EXPECT_EQ(three.low, one.low);
  EXPECT_EQ(three.high, one.high);
  EXPECT_EQ(three.below, one.below);
  EXPECT_EQ(three.exponents, one.exponents);
}

}  // namespace
}  // namespace lagsf::stats
