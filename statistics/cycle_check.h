// The cycle check: whether the log-log curve dips, as a cycle makes it.
//
// A cycle of period P adds A^2 (1 - cos(2 pi k / P)) to the mean square of
// lag k: the curve rises to a hump near P / 2 and falls to a trough near P,
// then rises again. The mean square of fBm (of any H) never falls with the
// lag; where the curve of a series does, over a stretch of lags, something
// periodic is at work, and no single exponent describes the lags around it
// (fit below P / 4, or remove the cycle). The check:
//
//   * local slopes over windows of a seventh of a decade of ln k (as the line
//     check's, line_check.h), each standardised by its spread over the data
//     and the fBm resamples together; the statistic is the largest
//     standardised fall among the windows where the curve itself falls (its
//     slope is below 0), 0 where it nowhere does; ranked among the resamples
//     (the line check's, drawn at the fitted exponent), one-sided;
//   * the period: the P whose model M(k) = a k^2H + A (1 - cos(2 pi k / P)),
//     A > 0, fits the mean squares best (least squares of the relative
//     residuals over grids of H and of P).
//
// Its level on fBm and its power on fBm with a cycle are in
// tools/lagfit/README.md. Nothing here prints or draws random numbers;
// errors are std::invalid_argument with the whole message.
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

struct CycleCheck {
  double statistic = 0.0;  // the data's largest standardised fall (0: the curve nowhere falls)
  double pValue = 1.0;     // its rank among the data and the resamples
  bool warns = false;      // pValue <= level and the curve falls
  int fallsFrom = 0;       // the lags of the window where it falls most
  int fallsTo = 0;
  double period = 0.0;  // the fitted period, in lags (0 when not fitted)
  int resamples = 0;
};

// `lags` the lags of the curve (increasing, at least 6), `y` its ordinates
// ln(S(k) / (N - k)), `resampleY` fBm curves over the same lags (at least
// kLeastResamples), `level` in (0, 1). The period is fitted when it warns.
CycleCheck checkCycle(std::span<const int> lags, std::span<const double> y,
                      const std::vector<std::vector<double>>& resampleY, double level);

}  // namespace lagsf::stats
