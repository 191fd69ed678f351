// Guards of the multifractal study's comparison estimators: their exact
// properties (MF-DFA ignores a drift and the units and gives exponent two
// on a quadratic walk, the generalized Hurst exponent of a line is q) and
// their refusals. What they achieve is the study's job
// (tools/lagfit/study/multifractal.md).
#include <cmath>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/fgn.h"
#include "statistics/mrw.h"
#include "tools/lagfit/study/ghe.h"
#include "tools/lagfit/study/mfdfa.h"

namespace lagsf::stats {
namespace {

// Order-1 detrending removes a drift and the exponents do not depend on
// the walk's units.
TEST(Mfdfa, IgnoresDriftAndUnits) {
  MrwSampler sampler(4095, 0.04, 4096);
  StandardNormal normal(4);
  std::vector<double> x(4096), y(4096);
  sampler.drawWalk(normal, x);
  for (int i = 0; i < 4096; ++i)
    y[i] = 3.5 * x[i] + 0.8 * i + 2;
  const std::vector<double> orders{1, 2, 4};
  const std::vector<double> hx = mfdfaHurst(x, orders, 8, 400, 10);
  const std::vector<double> hy = mfdfaHurst(y, orders, 8, 400, 10);
  for (int o = 0; o < 3; ++o)
    EXPECT_NEAR(hx[o], hy[o], 1e-9);
}

// A quadratic walk is a linear profile trend plus a quadratic one that
// order-1 detrending leaves: its residuals grow as s^2.
TEST(Mfdfa, QuadraticProfileHasExponentTwo) {
  std::vector<double> x(4001);
  for (int i = 0; i <= 4000; ++i)
    x[i] = 0.5 * i * static_cast<double>(i);
  const std::vector<double> orders{1, 3};
  for (double h : mfdfaHurst(x, orders, 16, 1000, 12))
    EXPECT_NEAR(h, 2.0, 0.02);
  EXPECT_THROW(mfdfaHurst(x, orders, 3, 100, 5), std::invalid_argument);
  EXPECT_THROW(mfdfaHurst(x, orders, 16, 1001, 5), std::invalid_argument);
}

TEST(Ghe, LineHasZetaEqualToQ) {
  std::vector<double> x(200);
  for (int i = 0; i < 200; ++i)
    x[i] = 2.0 * i;
  const std::vector<double> orders{0.5, 1, 3};
  const std::vector<double> z = gheZeta(x, orders);
  for (int o = 0; o < 3; ++o)
    EXPECT_NEAR(z[o], orders[o], 1e-12);
  x[10] = NAN;
  EXPECT_THROW(gheZeta(x, orders), std::invalid_argument);
}

}  // namespace
}  // namespace lagsf::stats
