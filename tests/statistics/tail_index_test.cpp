// Hill's estimate of the increments' tail index: an exact value against a
// hand computation (which an estimate off by one order statistic misses),
// the sample it is made of, its k, and the one tail index a run reports.
#include "statistics/tail_index.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/column_table.h"
#include "statistics/table_analysis.h"

namespace lagsf::stats {
namespace {

// Increments of magnitudes 2^0 .. 2^19, signs alternating, zeros between
// them. With k = 10 the largest are 2^19 .. 2^10 and the threshold 2^9:
//   sum ln(X_(i) / X_(11)) = (10 + 9 + ... + 1) ln 2 = 55 ln 2,
//   alpha = 10 / (55 ln 2).
// The threshold taken one place early (2^10) gives 10 / (45 ln 2), one
// place late (2^8) 10 / (65 ln 2), and k + 1 terms over k + 1 give
// 11 / (55 ln 2).
std::vector<double> powersOfTwo() {
  std::vector<double> d;
  for (int j = 0; j < 20; ++j) {
    d.push_back((j % 2 ? -1 : 1) * std::ldexp(1.0, j));
    d.push_back(0.0);
  }
  std::shuffle(d.begin(), d.end(), std::mt19937_64(4));
  return d;
}

TEST(HillEstimate, GivesTheHandComputedValueAtTenOrderStatistics) {
  const double expected = 10 / (55 * std::log(2.0));
  const TailIndex t = hillEstimate(tailSampleOfIncrements(powersOfTwo()), 10);
  EXPECT_NEAR(t.alpha, expected, 1e-14 * expected);
  EXPECT_EQ(t.count, 10);
  EXPECT_EQ(t.increments, 20);  // the zeros are left out
  // The same increments as a walk, with a gap whose jump across would be
  // the largest of all: the increments that touch the gap are no sample.
  const std::vector<double> d = powersOfTwo();
  std::vector<double> x{0.0};
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i == d.size() / 2) {
      x.push_back(NAN);
      x.push_back(x[x.size() - 2] + std::ldexp(1.0, 40));  // resumed far away, exactly
    }
    x.push_back(x.back() + d[i]);
  }
  const TailIndex w = hillTailIndex(x, 10);
  EXPECT_NEAR(w.alpha, expected, 1e-12 * expected);
  EXPECT_EQ(w.increments, 20);
}

TEST(HillEstimate, KIsTheRootOfTheSampleSize) {
  const std::pair<std::size_t, int> cases[] = {{11, 10},   {100, 10},  {101, 11}, {2999, 55},
                                               {3136, 56}, {3137, 57}, {5000, 71}};
  for (const auto& [m, k] : cases)
    EXPECT_EQ(defaultTailCount(m), k) << m;
}

TEST(HillEstimate, RefusesTooFewAndSeesNoTailInEqualValues) {
  EXPECT_THROW(hillEstimate({1, 2, 3}, 1), std::invalid_argument);
  EXPECT_THROW(hillEstimate({1, 2, 3}, 3), std::invalid_argument);  // no threshold left
  EXPECT_NO_THROW(hillEstimate({1, 2, 3}, 2));
  EXPECT_EQ(hillEstimate(std::vector<double>(30, 2.5), 10).alpha, INFINITY);
}

// One run reports one tail index: the tail warning and the orders' flags
// take the same estimate of the same increments, with the same k.
TEST(HillEstimate, TheTailWarningAndTheOrdersShareOneEstimate) {
  // A walk of Pareto steps of index 1.8, signs alternating, in random order.
  const int n = 2000;
  std::vector<double> steps(n - 1);
  for (int i = 0; i < n - 1; ++i)
    steps[i] = std::pow((i + 1.0) / n, -1.0 / 1.8) * (i % 2 ? 1 : -1);
  std::shuffle(steps.begin(), steps.end(), std::mt19937_64(7));
  std::vector<float> series(n, 0.0f);
  double value = 0.0;
  for (int i = 1; i < n; ++i)
    series[i] = static_cast<float>(value += steps[i - 1]);
  Analysed a;
  a.table = tableOfSeries(series, 100, "walk");
  Options options;
  options.orders = {1, 2, 3, 4};
  options.resamples = 10;
  analyse(a, series, n, options);
  ASSERT_TRUE(a.result.tails.has_value());
  ASSERT_TRUE(a.result.multifractal.has_value());
  const TailIndex& orders = a.result.multifractal->tail;
  EXPECT_EQ(a.result.tails->alpha, orders.alpha);
  EXPECT_EQ(a.result.tails->k, orders.count);
  EXPECT_EQ(orders.count, defaultTailCount(n - 1));
  EXPECT_NEAR(orders.alpha, 1.8, 0.4);
}

}  // namespace
}  // namespace lagsf::stats
