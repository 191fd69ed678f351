// The results of lagfit, as plain text for a reader or as JSON for a
// program. Both say which interval was made and the model it assumes, which
// lags were used and which were left out, and every warning with the
// measure behind it.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/lagsf/fit.h"
#include "statistics/bootstrap.h"
#include "statistics/cycle_check.h"
#include "statistics/exponent_estimate.h"
#include "statistics/line_check.h"
#include "statistics/log_log_line.h"
#include "statistics/measurement_noise.h"
#include "statistics/multifractal.h"
#include "statistics/noise_check.h"
#include "statistics/parametric.h"
#include "statistics/scaling_range.h"
#include "statistics/spike_check.h"
#include "statistics/tail_check.h"
#include "statistics/thresholds.h"
#include "statistics/volatility.h"

namespace lagsf::stats {

// A doubt about the fit, with the number that raised it.
struct Warning {
  std::string kind;     // "noise", "line", "edge", "range" or "tails", ...
  std::string measure;  // what `value` is: "p-value", "slope", "slope ci high",
                        // "slope ci low", "last lag / N", "tail index bound"
  double value = 0.0;
  double threshold = 0.0;  // the value past which the warning is given
  std::string message;     // one sentence for the reader
};

struct TableResult {
  std::string table;   // the name as given
  FitRequest request;  // with the range resolved
  bool defaultRange = false;
  bool profile = false;  // the series' profile (--profile) is what was analysed
  FitPoints points;
  LineFit ols;
  // The default estimate and interval (exponent_estimate.h): made when N is known,
  // no range of lags was asked for and the interval is the parametric one.
  std::optional<ExponentFit> exponent;
  std::optional<ParametricResult> parametric;  // made whenever N is known (and not too small)
  // With N below kLeastIntervalPoints: no interval and nothing simulated;
  // this says why.
  std::string intervalWithheld;
  // Its curves were drawn at the default estimate's exponent, not the
  // line's (a long series: see table_analysis.cpp).
  bool curvesAtEstimate = false;
  // With a range asked for (--lags, or --lags auto's) and N known: the
  // interval of the least-squares slope by test inversion, unless the
  // parametric resamples come from the normal limit (their basic interval is
  // then the normal-theory interval already).
  std::optional<TestInversion> rangeInversion;
  std::optional<BootstrapResult> bootstrap;  // the block bootstrap, on request
  Bend bend;
  double bendZ = 0.0;  // the bend against the parametric resamples' bends; NaN without them
  std::vector<double> localSlopes;  // lags firstLag..lastLag of the fit range; NaN where none
  // The table's curve: the ordinate fitted at every lag 1..lastLag of the
  // table (NaN for an infinite sum), and its local slopes (NaN where none).
  std::vector<double> curve;
  std::vector<double> curveSlopes;
  // The lack-of-fit check against the parametric resamples' curves: made
  // when N is known and at least 19 resamples have every lag of the range.
  std::optional<LineCheck> lineCheck;
  std::vector<int> lineCheckLags;  // the lags of lineCheck's points, in order
  // Whether the curve saturates as a stationary noise's does, against the
  // same resamples (noise_check.h): made with the line check, unless the
  // profile is what is analysed.
  std::optional<NoiseCheck> noise;
  // Whether the curve dips as a cycle makes it (cycle_check.h): made with
  // the line check, or by --lags auto over the lags it searched.
  std::optional<CycleCheck> cycle;
  // With the default estimate: whether its lags carry a floor of white
  // noise, and the H that accounts for it (measurement_noise.h).
  std::optional<MeasurementNoise> measurementNoise;
  // With the default estimate and the series: volatility clustering of the
  // increments, and when the test rejects the interval that holds under it
  // (volatility.h), which is then the one reported.
  std::optional<VolatilityCheck> volatility;
  double lineCheckHurst = NAN;  // the exponent of the curves lineCheck was made against
  // --lags auto: the search for the scaling range over lags 1..searchLast,
  // whose range is the one fitted.
  std::optional<ScalingRange> scaling;
  int searchLast = 0;
  // With a CSV column: whether its first line was taken as the names, and
  // whether that was decided from its fields (--header auto).
  std::optional<bool> csvHeader;
  bool csvHeaderAuto = false;     // decided from its fields (--header auto)
  bool csvHeaderGuessed = false;  // ... and taken as the names
  std::string csvFile;
  int csvGaps = 0;  // missing values of the column (with --orders only)
  // Spikes in the series: made when the series is known.
  std::optional<SpikeCheck> spikes;
  // Heavy tails of the series' increments: made when the series is known.
  std::optional<TailCheck> tails;
  // --orders: the exponents of every order asked for, over the fit range,
  // with the intermittency and the test of multifractality.
  std::optional<MultifractalResult> multifractal;
  std::vector<Warning> warnings;  // the line check's first, when it warns

  // The slope reported: the estimate of `exponent` when made, else the
  // least-squares slope over the fit range.
  double slope() const;
  // Which interval is reported: "test-inversion", "parametric-bootstrap",
  // "block-bootstrap" or "none" (no series length, so no model to simulate).
  std::string intervalName() const;
  bool hasInterval() const;
  double slopeSe() const;
  // The interval's ends, inside the model's slopes [0, 2]; and whether an
  // end is the model's edge (set to it, or clipped to it).
  double ciLow() const;
  double ciHigh() const;
  bool edgeLow() const;
  bool edgeHigh() const;
  // The test inversion behind the interval (the default's or a range's),
  // null when the interval is another.
  const TestInversion* inversion() const;
};

// Plain text, one block per table, blocks separated by an empty line:
//   table      run.table
//   lags       1:100, 100 lags fitted
//   fitted     ln(S(k) / (N - k)) against ln k, N = 20000, unweighted least squares
//   slope      1.012345, standard error 0.012345 (parametric bootstrap)
//   95% CI     0.988 to 1.036 (parametric bootstrap, model: fractional Brownian ...)
//   R²         0.998765
//   H          0.506173, 95% CI 0.494 to 0.518
// plus lines for infinite sums left out, warnings, and without the series
// length a note that the N - k terms of the sums bend the line. When the line
// check warns, its warning comes before the slope, since the numbers below it
// then describe a model the curve does not follow. The
// least-squares interval is never shown: it ignores that neighbouring lags
// share most of their terms and is far too narrow.
std::string formatText(const std::vector<TableResult>& results);

// One JSON object per table, the fields of fitResultOf (fit_result.h) with
// the keys and meanings of their schema (package/lagsf/fit.h); several
// tables give an array. Numbers are the shortest text that reads back to
// the same double; a number that is not finite is null. Ends with a line
// feed.
std::string formatJson(const std::vector<TableResult>& results);
std::string formatJson(const std::vector<FitResult>& results);

// One result's JSON object, compact, without a line feed: each field under
// its key, in the order of its struct's field list.
std::string jsonText(const FitResult& result);

// The model the interval assumes, as the output states it ("fractional
// Brownian motion, H in (0, 1), N = 3177"); empty without an interval.
std::string intervalModel(const TableResult& r);

// `v` with `places` decimals ("0.706").
std::string decimals(double v, int places);

// A JSON string literal for `text`, with the escapes JSON requires.
std::string jsonString(const std::string& text);

}  // namespace lagsf::stats
