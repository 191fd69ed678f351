// Guards the tail check on planted tails. How often it warns on real
// series is the study program's business, not this.
#include "statistics/tail_check.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace ls = lagsf::stats;

namespace {

TEST(CheckTails, ParetoTailsWarnAndGaussianDoNot) {
  std::mt19937_64 random(3);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> gauss(5000), pareto(5000);
  for (double& v : gauss)
    v = normal(random);
  // Symmetric Pareto of index 1: |X| = U^(-1).
  for (double& v : pareto)
    v = (uniform(random) < 0.5 ? -1 : 1) / (1e-12 + uniform(random));
  const ls::TailCheck g = ls::checkTails(gauss);
  const ls::TailCheck p = ls::checkTails(pareto);
  EXPECT_EQ(g.k, 71);  // ceil(sqrt(5000)): every increment is not 0
  EXPECT_FALSE(g.warns);
  EXPECT_GT(g.alpha, 3.0);
  EXPECT_TRUE(p.warns);
  EXPECT_NEAR(p.alpha, 1.0, 0.3);
  EXPECT_GT(p.upper, p.alpha);
}

TEST(CheckTails, RejectsTooFewOrConstantIncrements) {
  EXPECT_THROW(ls::checkTails(std::vector<double>(49, 1.0)), std::invalid_argument);
  EXPECT_THROW(ls::checkTails(std::vector<double>(100, 1.0)), std::invalid_argument);
  std::vector<double> v(100, 1.0);
  v[0] = NAN;
  EXPECT_THROW(ls::checkTails(v), std::invalid_argument);
}

}  // namespace
