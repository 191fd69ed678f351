// Lack-of-fit check of a log-log line and the search for a scaling range.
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
#include <functional>
#include <optional>
#include <span>
#include <vector>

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

// Checks whether (x, y) is a straight line as far as the resamples' spread
// allows.
// Preconditions: x and y have the same size n >= 3, x strictly increasing,
// all values finite; every resample has size n and finite values; at least
// 19 resamples (so that a p-value of 0.05 is reachable); options.degree >= 2,
// window > 0, 0 < level < 1. Violations throw std::invalid_argument.
// The resamples should be curves simulated under the line's model at the
// fitted slope, over the same x; the check is as good as that match.
LineCheck checkLine(std::span<const double> x, std::span<const double> y,
                    const std::vector<std::vector<double>>& resampleY,
                    const LineCheckOptions& options = {});

// Heavy tails of the increments: Hill's estimate of the tail index alpha
// from the k largest |increment - median|. A stable law with alpha < 2 has
// no variance, and then the structure function's slope says nothing about H.
struct TailCheck {
  double alpha = 0.0;  // Hill estimate
  double upper = 0.0;  // one-sided upper confidence bound, alpha (1 + z / sqrt(k))
  int k = 0;           // order statistics used
  bool warns = false;  // upper < 2: a tail index below 2 is credible
};

// share: fraction of the increments used as the tail (k = max(10, share n));
// z: the normal quantile of the one-sided bound.
// Preconditions: at least 50 finite increments, not all equal; 0 < share < 0.5.
TailCheck checkTails(std::span<const double> increments, double share = 0.05, double z = 1.0);

// Resample curves at exponent `hurst`: each the ordinates of lags 1..K (the
// lags of findScalingRange's y), in any order of resamples. Called at most
// once per exponent on the grid of ScalingRangeOptions::hurstStep.
using ResampleSource = std::function<std::vector<std::vector<double>>(double hurst)>;

struct ScalingRangeOptions {
  int perDecade = 10;       // candidate range ends per decade of lag
  double minDecades = 1.0;  // wanted length of the scaling range (in log10 lag)
  int minLags = 4;          // the fewest lags of any candidate range
  double hurstStep = 0.05;  // resamples are simulated at H on this grid
  LineCheckOptions check;
};

struct RangeFit {
  int firstLag = 0;
  int lastLag = 0;
  double slope = 0.0;  // least squares over the range
  double intercept = 0.0;
  double slopeLow = 0.0;  // basic parametric-bootstrap 95 % interval of the slope
  double slopeHigh = 0.0;
  double hurst = 0.0;      // the grid exponent its resamples were drawn at
  double pValue = 1.0;     // of the lack-of-fit check over the range
  double decades() const;  // log10(lastLag / firstLag)
};

struct ScalingRange {
  bool wholeRangeIsLine = false;  // the whole range passes: no search made
  bool shortOfDecade = false;     // no accepted range reaches minDecades
  RangeFit range;                 // the longest accepted range
  std::optional<RangeFit> other;  // the longest accepted range on its other side
  // The crossover lag: the break of a continuous two-line fit of ln S
  // against ln k (every decade weighted alike) over the lags from 1 to the
  // last of the upper range, with a
  // 95 % percentile interval from refitting the fitted two-line curve plus
  // each resample's departure from the resamples' mean (drawn at the lower
  // range's H below the break, the upper's above). Set when `other` is.
  // The interval holds the noise only, not the misfit of two straight lines
  // to a smooth transition.
  std::optional<double> crossover, crossoverLow, crossoverHigh;
  int rangesChecked = 0;
};

// Finds the longest range of lags over which checkLine does not warn.
// y[k - 1] is the ordinate of lag k = 1..K. The whole range 1..K is checked
// first; if it passes it is the answer. Otherwise every range whose ends lie
// on a grid of perDecade lags per decade (and that holds at least minLags
// lags) is checked against resamples drawn at its own fitted H (rounded to
// the grid), and the longest accepted range of at least minDecades (or the
// longest of any length, with shortOfDecade set) is kept; ties go to the
// larger p-value. The other range is the longest accepted range that starts
// below it and ends at most at its geometric middle lag, or starts at least
// there and ends above it. The crossover is where a two-line fit over lags 1
// to the end of the upper range breaks.
// Preconditions: K >= minLags >= 3, all y finite, the source returns at least
// 19 curves of at least K finite values. Violations throw std::invalid_argument.
// Throws std::invalid_argument too when no range of minLags lags passes.
ScalingRange findScalingRange(std::span<const double> y, const ResampleSource& source,
                              const ScalingRangeOptions& options = {});

}  // namespace lagsf::stats
