// The one golden-section search: it finds the minimum to its tolerance,
// inside the bracket or at its end, and shrinks the bracket by the golden
// ratio per evaluation.
#include "statistics/golden_section.h"

#include <cmath>

#include <gtest/gtest.h>

namespace lagsf::stats {
namespace {

TEST(GoldenSection, FindsTheMinimumToItsTolerance) {
  struct Case {
    const char* what;
    double (*f)(double);
    double lo, hi, minimum;
  };
  const Case cases[] = {
      {"inside", [](double h) { return (h - 0.3) * (h - 0.3) + 1; }, -0.25, 1.0, 0.3},
      {"at the lower end", [](double h) { return h; }, 0.0, 1.0, 0.0},
      {"at the upper end", [](double h) { return -std::exp(h); }, -1.0, 2.0, 2.0},
      {"not smooth", [](double h) { return std::fabs(h - 0.7123); }, 0.0, 1.0, 0.7123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    const double tolerance = 1e-7;
    const double found = goldenSectionMinimum(
        [&](double h) {
          ++calls;
          EXPECT_GE(h, c.lo);
          EXPECT_LE(h, c.hi);
          return c.f(h);
        },
        c.lo, c.hi, tolerance);
    EXPECT_NEAR(found, c.minimum, tolerance);
    // Two points to start, then one per step of the golden ratio.
    const double g = (std::sqrt(5.0) - 1) / 2;
    const int steps =
        static_cast<int>(std::ceil(std::log(tolerance / (c.hi - c.lo)) / std::log(g)));
    EXPECT_LE(calls, 2 + steps + 1);
    EXPECT_GE(calls, 2 + steps - 1);
  }
}

}  // namespace
}  // namespace lagsf::stats
