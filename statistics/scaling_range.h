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

#include "statistics/cycle_check.h"
#include "statistics/line_check.h"

namespace lagsf::stats {

// Resample curves at exponent `hurst`: each the ordinates of lags 1..lastLag
// at least (lastLag at most K, the lags of findScalingRange's y), in any
// order of resamples. Called at most once per exponent on the grid of
// ScalingRangeOptions::hurstStep and length of curve asked for.
using ResampleSource = std::function<std::vector<std::vector<double>>(double hurst, int lastLag)>;

struct ScalingRangeOptions {
  int perDecade = 10;       // candidate range ends per decade of lag
  double minDecades = 1.0;  // wanted length of the scaling range (in log10 lag)
  int minLags = 4;          // the fewest lags of any candidate range
  double hurstStep = 0.05;  // resamples are simulated at H on this grid
  // Shorter curves the source may be asked for, in lags: a range that ends
  // by one of them is checked against curves of the least such length
  // (unless curves of all K lags at its exponent are at hand), others
  // against curves of all K lags. Where short curves cost far less than
  // long ones (at long N the sums' law draws lags 1 to 100 in a fraction of
  // a series' cost), exponents that only short ranges reach are not
  // simulated at full length. Empty: every curve has all K lags.
  std::vector<int> shortCurveLags;
  LineCheckOptions check;
  // The cycle check's level (cycle_check.h) over the whole range, made
  // first: when the curve dips, the search keeps to the lags below a quarter
  // of the cycle's period. 0: no cycle check.
  double cycleLevel = 0.0;
  // A range whose slope is at most this or at least 2 minus this (a noise
  // floor, or a smooth or trending series) is not preferred to the range
  // beside it.
  double edgeSlope = 0.1;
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
  bool line = true;        // the check accepts it (a range beside the one found may not be)
  double decades() const;  // log10(lastLag / firstLag)
};

struct ScalingRange {
  bool wholeRangeIsLine = false;  // the whole range (of the lags searched) passes
  bool shortOfDecade = false;     // no accepted range reaches minDecades
  // The range found: of the two regimes on either side of a crossover, the
  // one at the smaller lags unless its slope is at the edge or below half
  // the other's (a floor flattens the first lags); else the longest
  // accepted range.
  RangeFit range;
  // The other regime: the longest accepted range on the range's other side,
  // or, when none is accepted, the lags beside it (line false) when they
  // span most of a decade.
  std::optional<RangeFit> other;
  bool rangeIsLower = false;  // the range found is the lower of the two regimes
  // The cycle check over the whole range, when asked for; with a cycle the
  // lags searched are 1 to a quarter of its period.
  std::optional<CycleCheck> cycle;
  int searchedTo = 0;  // the last lag searched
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

// Finds the range of lags over which checkLine does not warn, and the
// regime beside it.
// y[k - 1] is the ordinate of lag k = 1..K. The whole range 1..K is checked
// first; if it passes it is the answer. Otherwise every range whose ends lie
// on a grid of perDecade lags per decade (and that holds at least minLags
// lags) is checked against resamples drawn at its own fitted H (rounded to
// the grid), and the longest accepted range of at least minDecades (or the
// longest of any length, with shortOfDecade set) is kept; ties go to the
// larger p-value. The other range is the longest accepted range that starts
// below it and ends at most at its geometric middle lag, or starts at least
// there and ends above it; of the two, the lower is the range found unless
// its slope is at the edge or below half the upper's (see ScalingRange).
// With no such range accepted, the lags below the range (when it starts at
// lag 8 or later) or above it (when it ends before an eighth of the last
// lag) stand for the other regime. The crossover is where a two-line fit
// over lags 1 to the end of the upper regime breaks. With a cycle found
// first (cycleLevel), all this is over lags 1 to a quarter of its period.
// Preconditions: K >= minLags >= 3, all y finite, the source returns at least
// kLeastResamples (19) curves of at least the lags asked for, finite there,
// and shortCurveLags are at least 1. Violations throw
// std::invalid_argument.
// Throws std::invalid_argument too when no range of minLags lags passes.
ScalingRange findScalingRange(std::span<const double> y, const ResampleSource& source,
                              const ScalingRangeOptions& options = {});

}  // namespace lagsf::stats
