// The search for a scaling range: the longest range of lags over which the
// line check (line_check.h) accepts the log-log curve as a straight line,
// the longest accepted range beside it, and the crossover lag between the
// two.
//
// Nothing here prints, exits or draws random numbers: resamples come from
// the caller. Errors are std::invalid_argument with the whole message.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "statistics/line_check.h"

namespace lagsf::stats {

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
// kLeastResamples (19) curves of at least K finite values. Violations throw
// std::invalid_argument.
// Throws std::invalid_argument too when no range of minLags lags passes.
ScalingRange findScalingRange(std::span<const double> y, const ResampleSource& source,
                              const ScalingRangeOptions& options = {});

}  // namespace lagsf::stats
