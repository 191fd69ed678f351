// The statistics' one least-squares line: y on x, with or without weights.
//
// Centred sums: the means first, then the sums of squares and products
// about them, which keeps the slope accurate when y is large and nearly
// constant (ln S of a long series). Weights are relative: scaling them all
// changes nothing; none given, every point weighs 1.
//
// One rule for points without spread: when the weighted sum of squares of x
// about its mean is not above 0 (no point, one point, or every x the same)
// the line has no slope, and slope and intercept are NaN. Callers that need
// a line check spread() or their own preconditions (three lags or more, x
// strictly increasing) first; NaN is what reaches a caller that does not.
#pragma once

#include <cmath>
#include <span>

namespace lagsf::stats {

struct LeastSquaresLine {
  double slope = NAN;
  double intercept = NAN;
  double weightSum = 0.0;  // the sum of the weights (the count without weights)
  double meanX = NAN;      // weighted means
  double meanY = NAN;
  double sxx = 0.0;  // weighted sums of squares and products about the means
  double sxy = 0.0;
  double syy = 0.0;
  bool spread() const { return sxx > 0.0; }
};

// Least squares of y on x (the same length) with weights w (empty: all 1).
LeastSquaresLine leastSquaresLine(std::span<const double> x, std::span<const double> y,
                                  std::span<const double> w = {});

}  // namespace lagsf::stats
