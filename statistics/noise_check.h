// The noise check: whether a series analysed as a walk is a stationary
// noise, whose exponent is that of its cumulative sum (lagfit --profile).
//
// The mean square of a stationary series saturates: M(k) = 2 var (1 - rho(k))
// tends to twice its variance, so the log-log curve flattens to slope 0 at
// the far lags, while a walk's (fBm's) keeps its slope 2H at every lag. For
// fractional Gaussian noise of exponent H (the increments of fBm), 1 - rho(k)
// has one shape for each H: it falls for H < 1/2, is flat at 1/2, and rises
// and flattens above. The check asks which of two families the curve follows
// better, a line (fBm) or such a saturating shape (a noise), and ranks the
// answer among curves of fBm simulated at the fitted exponent (the line
// check's resamples, line_check.h), so that on fBm it warns at its level
// whatever N, H and the lags:
//
//   statistic: (RSS_line - RSS_noise) / (RSS_line + RSS_noise), each a
//   least-squares residual sum of squares over the lags with every decade
//   of lag weighted alike, the line's of a + b ln k, the noise's of
//   a + ln(1 - rho_H(k)) at its best H on a grid; larger is more like a noise.
//
// It warns when the rank p-value is at most the level and the noise's shape
// fits the curve better than a line does (the statistic is above 0): a walk
// at a low exponent ranks high among fBm curves at times, but its curve is
// still a line. A series whose slope fBm cannot give at all
// (white noise, or fGn below H = 1/2, whose curve falls) is a noise too; that
// is the caller's edge rule (table_analysis.cpp), since the resamples are then
// not drawn at the fitted exponent.
//
// Its level on fBm and its power on fGn are measured in tools/lagfit/README.md
// (the real-data study). Nothing here prints or draws random numbers; errors
// are std::invalid_argument with the whole message.
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

struct NoiseCheck {
  double statistic = 0.0;   // the data's, as above: in (-1, 1), larger is more like a noise
  double pValue = 1.0;      // its rank among the data and the resamples
  double noiseHurst = 0.0;  // the H of the noise shape that fits the curve best
  double lowerSlope = 0.0;  // least-squares slopes of the lower and upper halves of ln k
  double upperSlope = 0.0;
  bool warns = false;  // pValue <= level and statistic > 0
  int resamples = 0;
};

// x = ln k of the lags checked (increasing, at least 4), y the curve's
// ordinates ln(S(k) / (N - k)), `resampleY` the simulated fBm curves over the
// same lags (at least kLeastResamples, constants.h), `level` in (0, 1).
NoiseCheck checkNoise(std::span<const double> x, std::span<const double> y,
                      const std::vector<std::vector<double>>& resampleY, double level);

}  // namespace lagsf::stats
