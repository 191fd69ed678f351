// Lack-of-fit check of a log-log line (the scaling-range search built on it
// is scaling_range.h).
//
// The curve is y_i = ln(S(k_i) / (N - k_i)) against x_i = ln k_i over a range
// of lags; under fractional Brownian motion (fBm) it is a straight line of
// slope 2H. The check compares how the curve departs from its least-squares
// line with how curves of the parametric resamples (fBm simulated at the
// fitted H, same N, same lags) depart from theirs. It is a Monte Carlo test:
// the data's curve and the resamples' are treated alike (pooled centring and
// covariance), so when the resamples share the data's law the p-value is
// exactly uniform on {1, 2, ..., R + 1} / (R + 1).
//
// Statistics, each ranked among the resamples and combined by their
// smallest p-value (itself ranked among the resamples, so the combination
// keeps the level whatever their dependence). Used by default:
//   * curvature: the coefficient on the quadratic in ln k orthogonal to the
//     line (polynomials orthonormal with every decade of lag weighted
//     alike), squared about the pooled mean. Most powerful for a gentle
//     bend spread over the whole range (a crossover, a trend).
//   * local slope: the largest standardised departure of the slope over a
//     short window of ln k (0.35, about a seventh of a decade) from the
//     slope of the whole range. It sees humps, dips and kinks that a
//     quadratic smooths away.
// Reported, and combined only when asked:
//   * smooth departure: coefficients on orthonormal polynomials of degree
//     2..degree, as a Hotelling T² under the pooled covariance (a
//     generalised residual sum of squares in a reduced basis, which the 200
//     resamples can estimate where a 100-lag covariance is singular).
//   * curvature by generalised least squares at a few log-spaced lags.
// Both cost power on the gentlest alternatives in the study; see the
// design note.
//
// Nothing here prints, exits or draws random numbers: resamples come from
// the caller. Errors are std::invalid_argument with the whole message.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "statistics/constants.h"

namespace lagsf::stats {

struct LineCheckOptions {
  int degree = 5;        // highest polynomial degree (>= 2); fewer when the range has few lags
  double window = 0.35;  // width in ln k of a local-slope window (> 0)
  double level = 0.03;   // warn when the p-value is at most this
  // Polynomials orthonormal with each point weighted by the stretch of x it
  // stands for (every decade of lag alike) rather than equally.
  bool spacingWeights = true;
  // With 3 or more, one more statistic is combined: the quadratic
  // coefficient by generalised least squares at this many points spread
  // evenly in x, under the pooled covariance of the curves there (keep it
  // well below the number of resamples). Below 3: not used.
  int glsPoints = 0;
  // The statistics combined (at least one): with one, its own p-value.
  bool useQuadratic = true;
  bool usePolynomial = false;  // reported, not combined: it costs power on gentle bends
  bool useLocalSlope = true;
};

struct LineCheck {
  double slope = 0.0;  // least-squares line through (x, y)
  double intercept = 0.0;
  double polynomialT2 = 0.0;   // Hotelling T² of the smooth departure
  double localSlopeMax = 0.0;  // largest |z| of the local slopes (0 with one window)
  double pQuadratic = 1.0;     // rank p-values of each statistic among data + resamples
  double pPolynomial = 1.0;
  double pGlsCurvature = 1.0;  // 1 when glsPoints < 3
  double pLocalSlope = 1.0;
  // Of the statistics used, combined. With several, its smallest value is
  // about (number of statistics) / (R + 1), since each resample that is the
  // most extreme on one of them ties with the data.
  double pValue = 1.0;
  bool warns = false;  // pValue <= level
  int resamples = 0;   // resamples used
  int dimensions = 0;  // polynomial degrees tested (degree - 1, or fewer)
  // Per point: the residual about the line minus the resamples' mean
  // residual there, and that divided by the resamples' standard deviation.
  std::vector<double> departure;
  std::vector<double> departureZ;
  // Indices of the points departing most: local extremes of |departureZ|,
  // largest first, at most three, each with |z| >= 2.
  std::vector<std::size_t> worst;
};

// Windows of ln k for local slopes: consecutive runs of the points x
// (increasing), each spanning at least `width` in x and holding 2 points or
// more, a short tail joining the last (or making one if there is none);
// each is the pair of its first and last index.
std::vector<std::pair<std::size_t, std::size_t>> slopeWindows(std::span<const double> x,
                                                              double width);

// Checks whether (x, y) is a straight line as far as the resamples' spread
// allows.
// Preconditions: x and y have the same size n >= 3, x strictly increasing,
// all values finite; every resample has size n and finite values; at least
// kLeastResamples (19: a p-value of 0.05 is then reachable); options.degree >= 2,
// window > 0, 0 < level < 1. Violations throw std::invalid_argument.
// The resamples should be curves simulated under the line's model at the
// fitted slope, over the same x; the check is as good as that match.
LineCheck checkLine(std::span<const double> x, std::span<const double> y,
                    const std::vector<std::vector<double>>& resampleY,
                    const LineCheckOptions& options = {});

}  // namespace lagsf::stats
