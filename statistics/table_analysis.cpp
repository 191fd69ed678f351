#include "statistics/table_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "statistics/bootstrap.h"
#include "statistics/column_table.h"
#include "statistics/constants.h"
#include "statistics/exponent_estimate.h"
#include "statistics/fbm_sums.h"
#include "statistics/fgn.h"
#include "statistics/gls_slope.h"
#include "statistics/increments.h"
#include "statistics/multifractal.h"
#include "statistics/parametric.h"
#include "statistics/series_file.h"

namespace lagsf::stats {
namespace {

Message option(std::string_view flag, OptionValue value = {}) {
  return Message::option(flag, std::move(value));
}

// The series of --series, cut to N and checked against the table; N is the
// series' length unless --points names fewer points (lagsf was given fewer
// than the file holds), which the check then confirms.
std::vector<float> seriesFor(const Options& options, const Table& table) {
  return checkedSeries(readSeries(*options.series), *options.series, options, table);
}

}  // namespace

std::vector<float> checkedSeries(std::vector<float> values, const std::string& name,
                                 const Options& options, const Table& table) {
  const int held = static_cast<int>(values.size());
  const Message series = option("--series", OptionValue::typed(name));
  if (options.points && *options.points > held) {
    throw Error(series + ": it holds " + std::to_string(held) + " values, fewer than " +
                option("--points", OptionValue::number(*options.points)));
  }
  if (options.points) values.resize(*options.points);
  const int length = static_cast<int>(values.size());
  if (length <= table.lastLag()) {
    throw Error(series + ": it holds " + std::to_string(length) + " values, but " + table.name +
                " has a sum for lag " + std::to_string(table.lastLag()));
  }
  checkSeriesMatchesTable(values, table, name,
                          options.points
                              ? option("--points", OptionValue::number(*options.points)) +
                                    " disagrees with the series and the table: give the number of "
                                    "points lagsf was given, or leave " +
                                    option("--points") + " out"
                              : "give the series the table was made from, and " +
                                    option("--points", OptionValue::typed("N")) +
                                    " if lagsf was given fewer points than the file holds");
  return values;
}

void refuseProfileOfGaps(const std::string& name, int missing) {
  if (missing == 0) return;
  throw Error(name + ": " + option("--profile") + ": the cumulative sum of a column with gaps (" +
              std::to_string(missing) + (missing == 1 ? " value" : " values") +
              " missing) is not defined; fill the gaps or leave " + option("--profile") + " out");
}

Table profileOf(std::vector<float>& series, const std::string& name) {
  double mean = 0.0;
  for (float v : series)
    mean += v;
  mean /= static_cast<double>(series.size());
  std::vector<double> wide(series.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < series.size(); ++i) {
    sum += static_cast<double>(series[i]) - mean;
    wide[i] = sum;
    series[i] = static_cast<float>(sum);
  }
  return tableOfSeries(series, kMaxTableLags, name, wide);
}

namespace {

FitRequest requestFor(const Options& options, std::optional<int> points) {
  FitRequest request;
  if (options.lags) {
    request.firstLag = options.lags->first;
    request.lastLag = options.lags->last;
  }
  request.points = points;
  request.weights = options.weights;
  return request;
}

// The line check of the table's curve against the parametric resamples'
// curves, over the lags the table has (a lag whose sum is infinite is left
// out of both). Not made with fewer than kLeastResamples (19) resamples that have every lag
// (a p-value of 0.05 is then out of reach) or fewer than 3 lags, nor when the
// resamples were drawn at an exponent kept inside (0, 1) rather than at the
// fitted one: they then stand for another curve (white noise has slope 0,
// which fBm reaches only in the limit), and the edge warning says why.
// The noise and cycle checks rank the curve among the same curves.

// The resamples' curves of `p` at the fit range's lags that the table has.
std::vector<std::vector<double>> fitRangeCurves(const TableResult& r, const ParametricResult& p) {
  std::vector<std::size_t> at;
  for (int lag : r.points.lags)
    at.push_back(static_cast<std::size_t>(lag - r.points.firstLag));
  std::vector<std::vector<double>> curves;
  curves.reserve(p.curves.size());
  for (const std::vector<double>& full : p.curves) {
    std::vector<double> c;
    c.reserve(at.size());
    for (std::size_t i : at)
      c.push_back(full[i]);
    curves.push_back(std::move(c));
  }
  return curves;
}

// The table's curve checked against `curves`.
LineCheck checkAgainst(const TableResult& r, const std::vector<std::vector<double>>& curves) {
  LineCheckOptions options;
  options.level = kLineCheckLevel;
  return checkLine(r.points.x, r.points.y, curves, options);
}

void checkLineAgainstResamples(TableResult& r) {
  const ParametricResult& p = *r.parametric;
  if (p.curves.size() < static_cast<std::size_t>(kLeastResamples) || r.points.lags.size() < 3)
    return;
  // Curves drawn at another exponent than the line's (kept inside the
  // model's range) would not say what a line of this slope gives.
  if (2 * p.hurst != (r.curvesAtEstimate ? r.exponent->slope : r.ols.slope)) return;
  const std::vector<std::vector<double>> curves = fitRangeCurves(r, p);
  r.lineCheck = checkAgainst(r, curves);
  r.lineCheckLags = r.points.lags;
  if (!r.profile && r.points.lags.size() >= 4)
    r.noise = checkNoise(r.points.x, r.points.y, curves, kNoiseLevel);
  // --lags auto's search looked for a cycle over all its lags already.
  if (!r.cycle && r.points.lags.size() >= 6)
    r.cycle = checkCycle(r.points.lags, r.points.y, curves, kCycleLevel);
  r.lineCheckHurst = p.hurst;
}

// A long series whose check warns against the curves at the estimate's
// exponent is checked again against the curves at each end of the
// estimate's interval, and the largest p-value stands: the check warns only
// when no exponent the data allow makes the curve look like fBm's. Near H =
// 1 the curves' shape changes fast with H, and at 10^7 values the estimate's
// own error (0.006 at H 0.95) moved the check's p-value below its level on
// 8 to 10 % of exact fBm.
void recheckOverTheInterval(TableResult& r, const ParametricOptions& po) {
  if (!r.curvesAtEstimate || !r.lineCheck || !r.lineCheck->warns || !r.exponent) return;
  for (const double end : {r.exponent->inversion.low, r.exponent->inversion.high}) {
    const double hurst = std::clamp(end, 0.01, 0.99);
    if (hurst == r.lineCheckHurst) continue;
    const ParametricResult other = parametricBootstrap(r.request, 2 * hurst, po);
    if (other.curves.size() < static_cast<std::size_t>(kLeastResamples)) continue;
    LineCheck check = checkAgainst(r, fitRangeCurves(r, other));
    if (check.pValue > r.lineCheck->pValue) {
      r.lineCheck = std::move(check);
      r.lineCheckHurst = other.hurst;
    }
  }
}

// Hill's check of the increments' tails, when the series is known and has
// enough distinct increments for it.
std::optional<TailCheck> tailsOf(const std::vector<float>& series) {
  if (series.size() < 51) return std::nullopt;
  const std::vector<double> steps = presentIncrements(series);
  if (steps.size() < 50) return std::nullopt;
  // Increments mostly equal (a series held constant for long stretches) have
  // no tail to measure.
  try {
    return checkTails(steps);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// The stream the simulations and resamples of `table` draw from: the seed
// mixed with the table's first sums and N. Two tables then get independent
// resamples, as the Monte Carlo line check and the intervals assume (with one
// stream for every table, one unlucky set of resamples would tilt every
// result the same way), while the same table, N and seed still give the same
// bits. The seed reported is the one given.
std::uint64_t resampleStream(const Table& table, std::optional<int> points, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a over the sums' bits and N
  const auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ULL;
    }
  };
  // The first lags only: a table cut short (the package's sums of fewer
  // lags than lagsf writes) draws the same stream as the whole table.
  const std::size_t first = std::min<std::size_t>(table.lines.size(), 20);
  for (std::size_t i = 0; i < first; ++i) {
    const TableLine& line = table.lines[i];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &line.lnSum, sizeof bits);
    mix(bits);
  }
  mix(static_cast<std::uint64_t>(points.value_or(0)));
  return mixBits(seed ^ h);
}

// --lags auto: searches lags 1..K (K = N/20, at most 1000 and the table's
// last lag) for the longest range the line check accepts, with resamples
// simulated at each candidate range's exponent on a grid of 0.05 (over the
// lags the range needs, see fbm_sums.h), and sets the request's range to it.
void findScalingRangeOf(const Table& table, TableResult& r, const Options& options,
                        const std::function<void(const std::string&, int, int)>& progress) {
  const std::string& name = table.name;
  const Message autoLags = option("--lags", OptionValue::word("auto"));
  const Message giveRange = "give " + option("--lags", OptionValue::range("FIRST", "LAST"));
  if (!r.request.points && r.csvGaps > 0) {
    // The column's length is known, but its gaps leave it without the
    // simulations the line check ranks it among.
    throw Error(name + ": " + autoLags + ": the search ranks the curve among simulated series, " +
                "which have no gaps, and the column has " + std::to_string(r.csvGaps) +
                (r.csvGaps == 1 ? " gap" : " gaps") +
                " (empty fields, NA or NaN): the search does not take gaps yet; " + giveRange);
  }
  if (!r.request.points) {
    throw Error(name + ": " + autoLags +
                ": the scaling range is found by the line check, which needs the series length");
  }
  const int n = *r.request.points;
  const int last = std::min({table.lastLag(), n / 20, kMaxTableLags});
  const ScalingRangeOptions search;
  requireLineCheckResamples(options.resamples);
  if (last < 10) {
    throw Error(name + ": " + autoLags + " searches lags 1 to " +
                std::to_string(std::max(last, 0)) +
                " (N/20, at most the table's last lag), too few to find a range in (at least "
                "10, so N of 200 or more); " +
                giveRange);
  }
  std::vector<double> y(static_cast<std::size_t>(last));
  for (int lag = 1; lag <= last; ++lag) {
    const TableLine& line = table.lines[lag - 1];
    if (line.infinite) {
      throw Error(name + ": " + autoLags + " needs a finite sum at every lag from 1 to " +
                  std::to_string(last) + ", and lag " + std::to_string(lag) + " has none; " +
                  giveRange);
    }
    y[lag - 1] = ordinate(line.lnSum, lag, n);
  }
  const ResampleSource source = [&](double hurst, int lags) {
    char what[64];
    std::snprintf(what, sizeof what, "scaling range, H %.2f", hurst);
    return simulatedCurves(
        n, lags, std::clamp(hurst, 0.01, 0.99), options.resamples,
        resampleStream(table, n, options.seed),
        [&](int done) {
          if (progress) progress(what, done, options.resamples);
        },
        options.threads);
  };
  ScalingRangeOptions o = search;
  o.check.level = kLineCheckLevel;
  o.cycleLevel = kCycleLevel;
  o.edgeSlope = kEdgeSlope;
  // A range is checked against curves of the fewest of 100, 200 or 400
  // lags that reach its end (or of all the lags searched): a simulated
  // series' sums of the first lags are the same bits whatever the last lag
  // summed, so shorter curves only spare the sums of the lags not needed;
  // from kSumsLawPoints values those of lags 1 to kSumsLawLags are drawn
  // from the sums' law (or the normal limit) instead, in a fraction of a
  // series' cost.
  o.shortCurveLags = {kSumsLawLags, 2 * kSumsLawLags, 4 * kSumsLawLags};
  try {
    r.scaling = findScalingRange(y, source, o);
  } catch (const std::invalid_argument&) {
    throw Error(name + ": " + autoLags + ": no range of " + std::to_string(o.minLags) +
                " lags or more among lags 1 to " + std::to_string(last) +
                " passes the line check, so no range scales; " + giveRange + " to fit one anyway");
  }
  r.searchLast = last;
  if (r.scaling->cycle) r.cycle = r.scaling->cycle;
  r.request.firstLag = r.scaling->range.firstLag;
  r.request.lastLag = r.scaling->range.lastLag;
}

std::vector<double> fitRangeLocalSlopes(const Table& table, const TableResult& r) {
  const std::vector<double> all = localSlopes(table, r.request.points);
  return {all.begin() + (r.points.firstLag - 1), all.begin() + r.points.lastLag};
}

}  // namespace

namespace {

// Where the curve departs most from a straight fBm line, in words: "lags 33
// (below the line) and 66 (above)".
std::string departureWords(const TableResult& r) {
  const LineCheck& c = *r.lineCheck;
  if (c.worst.empty()) return "";
  std::string s = c.worst.size() == 1 ? "; it departs most at lag " : "; it departs most at lags ";
  for (std::size_t i = 0; i < c.worst.size(); ++i) {
    if (i > 0) s += i + 1 == c.worst.size() ? " and " : ", ";
    const std::size_t at = c.worst[i];
    s += std::to_string(r.lineCheckLags[at]);
    s += c.departureZ[at] < 0 ? (i == 0 ? " (below the line)" : " (below)")
                              : (i == 0 ? " (above the line)" : " (above)");
  }
  return s;
}

// The lag at the middle of the fit range in ln k, where the halves of the
// noise check meet.
int middleLag(const TableResult& r) {
  return static_cast<int>(
      std::lround(std::sqrt(static_cast<double>(r.points.lags.front()) * r.points.lags.back())));
}

// A stationary noise where a walk is analysed, and the remedy.
const char* const kNoiseRemedy = "; its exponent is that of its cumulative sum: --profile";

// What the curve's shape says against the line check's curves: a noise's
// saturation, a cycle's fall, no line.
void curveWarnings(const TableResult& r, std::vector<Warning>& warnings) {
  if (r.noise && r.noise->warns) {
    const NoiseCheck& c = *r.noise;
    const int middle = middleLag(r);
    warnings.push_back(
        {"noise", "p-value", c.pValue, kNoiseLevel,
         "the series looks like a stationary noise, not a walk: its log-log curve flattens as "
         "the mean square of a noise stops growing at twice its variance (local slope " +
             decimals(c.upperSlope, 3) + " at lags " + std::to_string(middle) + " to " +
             std::to_string(r.points.lastLag) + " against " + decimals(c.lowerSlope, 3) +
             " at lags " + std::to_string(r.points.firstLag) + " to " + std::to_string(middle) +
             "; noise check p = " + decimals(c.pValue, 3) + " against " +
             std::to_string(c.resamples) + " fBm curves, " + decimals(kNoiseLevel, 2) +
             " or less warns)" + kNoiseRemedy});
  }
  if (r.cycle && r.cycle->warns) {
    const CycleCheck& c = *r.cycle;
    const int period = static_cast<int>(std::lround(c.period));
    warnings.push_back(
        {"cycle", "p-value", c.pValue, kCycleLevel,
         "the curve falls from lag " + std::to_string(c.fallsFrom) + " to " +
             std::to_string(c.fallsTo) + ", as a cycle makes it (cycle check p = " +
             decimals(c.pValue, 3) + " against " + std::to_string(c.resamples) +
             " fBm curves, which never fall; " + decimals(kCycleLevel, 2) + " or less warns)" +
             (period > 0 ? ": a cycle of period about " + std::to_string(period) +
                               " steps, its mean square highest near lag " +
                               std::to_string(static_cast<int>(std::lround(c.period / 2))) +
                               "; no single exponent holds across it: remove the cycle, or fit "
                               "below a quarter of its period (--lags 1:" +
                               std::to_string(std::max(3, period / 4)) + ")"
                         : "")});
  }
  if (r.lineCheck && r.lineCheck->warns) {
    const LineCheck& c = *r.lineCheck;
    warnings.push_back(
        {"line", "p-value", c.pValue, kLineCheckLevel,
         "no single exponent over lags " + std::to_string(r.points.firstLag) + " to " +
             std::to_string(r.points.lastLag) +
             ": the log-log curve is not a straight line (line check p = " + decimals(c.pValue, 3) +
             " against " + std::to_string(c.resamples) +
             (r.parametric && r.parametric->normalTheory
                  ? " straight curves of fBm's normal limit at this N and these lags; "
                  : " straight fBm curves of this N and these lags; ") +
             decimals(kLineCheckLevel, 2) + " or less warns" + departureWords(r) +
             "); the slope, H and interval below hold only for fractional Brownian motion, "
             "which this curve does not follow"});
  }
}

// How a slope lies past an edge of fBm's slopes (`side` "below" or
// "above"): past every H, or with its whole interval, or (without an
// interval) itself.
std::string pastEdgeWords(bool pastEveryH, bool interval, const char* side, double edge) {
  const std::string words(side);
  if (pastEveryH) return " is " + words + " what fBm of any H in (0, 1) gives";
  return (interval ? " and its whole interval are " : " is ") + words + " " + decimals(edge, 1);
}

// A slope past what a walk gives, below (a noise, or the edge under a
// floor) or above (the edge).
void edgeWarnings(const TableResult& r, std::vector<Warning>& warnings) {
  // The edge: with an interval, passed only when the whole interval lies past
  // it (or, by test inversion, when no H in (0, 1) holds the slope at all);
  // without one, when the slope does.
  const double slope = r.slope();
  const bool interval = r.hasInterval();
  const double low = interval ? r.ciHigh() : slope;
  const double high = interval ? r.ciLow() : slope;
  const TestInversion* inversion = r.inversion();
  const bool pastLow = inversion && inversion->inversion.pastLow;
  const bool pastHigh = inversion && inversion->inversion.pastHigh;
  // A curve that rises at its far lags past a flat start is a walk under a
  // floor (measurement noise), not a noise.
  const bool risesLater = r.bend.upperSlope > kEdgeSlope && r.bendZ > kBendThreshold;
  const bool floorWarns = r.measurementNoise && r.measurementNoise->warns;
  if ((pastLow || low < kEdgeSlope) && !r.profile && !floorWarns && !risesLater) {
    // Below what a walk gives: a noise, unless the profile is what was
    // analysed or a floor is what flattens the first lags.
    warnings.push_back(
        {"noise", interval ? "slope ci high" : "slope", low, kEdgeSlope,
         "the series looks like a stationary noise, not a walk: the slope " + decimals(slope, 3) +
             pastEdgeWords(pastLow, interval, "below", kEdgeSlope) +
             " (the differences hardly grow with the lag, and H of it as a walk is not "
             "meaningful)" +
             kNoiseRemedy});
  } else if (pastLow || low < kEdgeSlope) {
    warnings.push_back({"edge", interval ? "slope ci high" : "slope", low, kEdgeSlope,
                        "the slope " + decimals(slope, 3) +
                            pastEdgeWords(pastLow, interval, "below", kEdgeSlope) +
                            ": the differences hardly grow with the lag, as for stationary "
                            "noise rather than a path; H is not meaningful"});
  } else if (pastHigh || high > 2.0 - kEdgeSlope) {
    warnings.push_back({"edge", interval ? "slope ci low" : "slope", high, 2.0 - kEdgeSlope,
                        "the slope " + decimals(slope, 3) +
                            pastEdgeWords(pastHigh, interval, "above", 2.0 - kEdgeSlope) +
                            ": the series is smooth or trending at these lags, past what "
                            "fractional Brownian motion gives (slope below 2); H is not "
                            "meaningful"});
  }
}

// A fit range past N / 10.
void rangeWarnings(const TableResult& r, std::vector<Warning>& warnings) {
  if (r.request.points) {
    const double share = static_cast<double>(r.points.lastLag) / *r.request.points;
    if (share > kRangeShare) {
      warnings.push_back(
          {"range", "last lag / N", share, kRangeShare,
           "the fit range reaches lag " + std::to_string(r.points.lastLag) +
               ", past N / 10 = " + decimals(*r.request.points / 10.0, 1) +
               ": the sums of far lags have few independent terms (default range: lags up to " +
               std::to_string(defaultLastLag(kMaxTableLags, r.request.points)) + ")"});
    }
  }
}

// A floor of measurement noise, and volatility clustering of the increments.
void floorAndVolatilityWarnings(const TableResult& r, std::vector<Warning>& warnings) {
  if (r.measurementNoise && r.measurementNoise->warns) {
    const MeasurementNoise& m = *r.measurementNoise;
    const exponent::InversionResult& v = m.inversion;
    std::string interval = "95% CI " + decimals(v.low, 3) + " to " + decimals(v.high, 3);
    warnings.push_back(
        {"measurement-noise", "p-value", m.pValue, kFloorLevel,
         "the first lags carry a floor, as white noise on every value (measurement noise) adds: " +
             decimals(100 * m.fit.share(), 1) + " % of the mean square at lag 1 (floor test p = " +
             decimals(m.pValue, 3) + " against " + std::to_string(m.resamples) + " fBm curves, " +
             decimals(kFloorLevel, 2) +
             " or less warns), which pulls the estimate down; the H that accounts for it is " +
             decimals(m.fit.slope / 2, 3) + ", " + interval +
             " (test inversion under fBm seen through white noise of that share, lags 1:" +
             std::to_string(m.lags) + ")"});
  }
  if (r.volatility && r.volatility->warns) {
    const VolatilityCheck& v = *r.volatility;
    warnings.push_back(
        {"volatility", "p-value", v.test.pValue, kVolatilityLevel,
         "the increments' variance comes in spells (volatility clustering: Engle's ARCH test of "
         "their squares, lags 1 to " +
             std::to_string(v.test.lags) + ", p = " + decimals(v.test.pValue, 4) + "; " +
             decimals(kVolatilityLevel, 2) +
             " or less warns), so the mean squares vary more than fBm's: the interval is widened " +
             decimals(v.spread.factor, 2) +
             " times by a wild bootstrap of the estimate to hold under it"});
  }
}

// What the increments themselves show: spikes, heavy tails, and the orders'
// doubts.
void stepWarnings(const TableResult& r, std::vector<Warning>& warnings) {
  if (r.spikes && r.spikes->warns) {
    const SpikeCheck& c = *r.spikes;
    std::string at;
    for (std::size_t i = 0; i < c.at.size(); ++i)
      at += (i == 0                                                             ? ""
             : i + 1 == c.at.size() && c.count == static_cast<int>(c.at.size()) ? " and "
                                                                                : ", ") +
            std::to_string(c.at[i]);
    if (c.count > static_cast<int>(c.at.size())) at += ", ...";
    warnings.push_back(
        {"spikes", "spikes", static_cast<double>(c.count), 1.0,
         std::to_string(c.count) + (c.count == 1 ? " value stands" : " values stand") +
             " out from both neighbours by more than " + decimals(kSpikeScales, 0) +
             " times the increments' robust spread (1.4826 times their median absolute "
             "deviation), the largest by " +
             decimals(c.largest, 1) + " times, at " + (c.count == 1 ? "point " : "points ") + at +
             ": spikes (glitches, outliers), each adding twice its square to the sums of every "
             "lag as a floor of noise does; remove or correct them"});
  }
  if (r.tails && r.tails->warns) {
    const TailCheck& t = *r.tails;
    warnings.push_back(
        {"tails", "tail index bound", t.upper, kNoVarianceIndex,
         "the increments have heavy tails: Hill's tail index " + decimals(t.alpha, 2) +
             " from their largest " + std::to_string(t.k) + " (upper bound " +
             decimals(t.upper, 2) +
             ", below 2 warns) says they may have no variance; the slope then follows the "
             "largest jumps, not H (a walk of alpha-stable steps has slope near 1 whatever "
             "its exponent 1/alpha)"});
  }
  if (r.multifractal) {
    for (const MultifractalWarning& w : r.multifractal->warnings)
      warnings.push_back({w.kind, "", NAN, NAN, w.message});
  }
}

}  // namespace

std::vector<Warning> warningsOf(const TableResult& r) {
  std::vector<Warning> warnings;
  curveWarnings(r, warnings);
  edgeWarnings(r, warnings);
  rangeWarnings(r, warnings);
  floorAndVolatilityWarnings(r, warnings);
  stepWarnings(r, warnings);
  return warnings;
}

namespace {

// --orders: the exponents of every order over the fit range, with their
// intervals, the intermittency and the test, from the series itself. Each
// of its bootstraps tells `progress` after every resample, as the others do.
void analyseOrders(TableResult& r, const Table& table, const std::vector<float>& series,
                   const Options& options,
                   const std::function<void(const std::string&, int, int)>& progress) {
  const std::string& name = table.name;
  requireNeeds(Needs::kSeriesOrCsv,
               "the structure functions of every order are formed from the series",
               name + ": " + option("--orders"), !series.empty());
  MultifractalRequest request;
  request.orders = options.orders;
  // lagfit's own range: the orders start at lag 10 where the range reaches
  // lag 50 (defaultMultifractalFirstLag); a range asked for is kept.
  request.firstLag = r.defaultRange ? 0 : r.points.firstLag;
  request.lastLag = r.points.lastLag;
  request.ess = options.ess;
  request.signedOrders = options.signedOrders;
  MultifractalOptions mo;
  mo.resamples = options.resamples;
  if (options.integralScale) mo.integralScale = static_cast<double>(*options.integralScale);
  // A stream of its own beside the table's other simulations ("order").
  mo.seed = mixBits(resampleStream(table, r.request.points, options.seed) ^ 0x6f72646572ULL);
  mo.progress = progress;
  const std::vector<double> x(series.begin(), series.end());
  try {
    r.multifractal = analyseMultifractal(x, request, mo);
  } catch (const std::invalid_argument& e) {
    throw Error(name + ": " + option("--orders") + ": " + e.what());
  }
}

}  // namespace

std::vector<Analysed> analyseTables(
    const Options& options, const std::function<void(const std::string&, int, int)>& progress) {
  std::vector<Analysed> out;
  // A CSV column is the one source when given: the series itself, whose
  // table lagfit makes, with N its number of values.
  const std::vector<std::string> sources =
      options.csv ? std::vector<std::string>{*options.csv} : options.tables;
  for (const std::string& name : sources) {
    Analysed a;
    std::vector<float> series;
    std::optional<int> points = options.points;
    if (options.csv) {
      // Every lag lagsf's table would hold, not only the fit range: the
      // local slopes and the plot then show what they show for that table.
      // Gaps (empty fields, NA, NaN) only for the orders' analysis, which
      // leaves out the pairs that touch one.
      ColumnSource column = readColumnSource(name, options.column, kMaxTableLags, options.csvHeader,
                                             !options.orders.empty());
      series = std::move(column.series);
      a.table = std::move(column.table);
      a.result.csvHeader = column.header;
      a.result.csvHeaderGuessed = column.headerGuessed;
      a.result.csvHeaderAuto = options.csvHeader == CsvHeader::kAuto;
      a.result.csvFile = name;
      a.result.csvGaps = column.missing;
      // With gaps the table holds mean squares over the pairs left, and the
      // simulations (interval, line check), which know no gaps, are not made.
      points = column.missing > 0 ? std::nullopt : std::optional<int>(series.size());
      if (options.profile) refuseProfileOfGaps(a.table.name, column.missing);
    } else {
      a.table = readTable(name);
      if (options.series) {
        series = seriesFor(options, a.table);
        points = static_cast<int>(series.size());
      }
    }
    if (options.profile) a.table = profileOf(series, a.table.name);
    analyse(a, series, points, options, progress);
    out.push_back(std::move(a));
  }
  return out;
}

namespace {

using Progress = std::function<void(const std::string&, int, int)>;

// The measurement-noise check of the default estimate's lags 1..K against
// the parametric resamples' curves (which start at lag 1 in the default
// range), and when it warns the H that accounts for the floor.
void checkFloor(Analysed& a, int points, const Options& options, const Progress& progress) {
  TableResult& r = a.result;
  const int lags = std::min({kFloorLags, points / 20, r.points.lastLag});
  if (r.points.firstLag != 1 || lags < 6) return;
  std::vector<std::vector<double>> curves;
  for (const std::vector<double>& c : r.parametric->curves)
    curves.emplace_back(c.begin(), c.begin() + lags);
  if (curves.size() < static_cast<std::size_t>(kLeastResamples)) return;
  std::vector<double> sums(static_cast<std::size_t>(lags));
  for (int k = 1; k <= lags; ++k)
    sums[k - 1] = portableExp(a.table.lines[k - 1].lnSum);
  exponent::MeanSquareGls gls(points, lags);
  const std::uint64_t stream =
      mixBits(resampleStream(a.table, points, options.seed) ^ 0x666c6f6f72ULL);
  const auto told = [&](int done, int total) {
    if (progress) progress("measurement noise", done, total);
  };
  // First against the parametric resamples, drawn at the least-squares
  // exponent of the fit range; where that says "maybe", again against fBm
  // drawn at the default estimate's exponent, which is nearer the truth
  // (the floor's share depends on H, and the least-squares slope is biased
  // at the first lags): the second decides, so the level is its own.
  const double maybe = 5 * kFloorLevel;
  MeasurementNoise first =
      checkMeasurementNoise(gls, sums, curves, maybe, 0, stream, options.threads, told);
  if (first.pValue > maybe) {
    first.warns = false;
    r.measurementNoise = first;
    return;
  }
  const double hurst = std::clamp(r.exponent->slope / 2, 0.01, 0.99);
  const std::vector<std::vector<double>> atEstimate = simulatedCurves(
      points, lags, hurst, options.resamples, mixBits(stream ^ 0x68ULL),
      [&](int done) { told(done, options.resamples); }, options.threads);
  r.measurementNoise = checkMeasurementNoise(gls, sums, atEstimate, kFloorLevel, options.resamples,
                                             stream, options.threads, told);
}

// With N known: the parametric bootstrap, the bend's z, the line check, and
// the interval by test inversion (the default estimate's, or the range's).
void analyseWithLength(Analysed& a, int points, const Options& options, const Progress& progress) {
  const std::string& name = a.table.name;
  TableResult& r = a.result;
  if (points - 1 > FgnSampler::kMaxIncrements) {
    throw Error(name + ": the parametric bootstrap simulates series of N = " +
                std::to_string(points) + " points, and it can simulate at most " +
                std::to_string(FgnSampler::kMaxIncrements + 1) + " (give the series' true length)");
  }
  ParametricOptions po;
  po.resamples = options.resamples;
  po.seed = resampleStream(a.table, points, options.seed);
  po.threads = options.threads;
  // The default estimate and its interval, when the range is lagfit's own
  // and the interval the model's: GLS on the mean squares of the first
  // lags, and the interval by test inversion.
  const bool defaultInterval =
      !options.lags && !options.autoLags && options.interval == IntervalMethod::kParametric;
  const auto told = [&](int done, int total) {
    if (progress) progress("test inversion", done, total);
  };
  const auto estimate = [&] {
    r.exponent = fitExponent(a.table, points, options.resamples,
                             resampleStream(a.table, points, options.seed), told, options.threads);
  };
  const bool longSeries = points >= kSumsLawPoints;
  if (defaultInterval && longSeries) estimate();
  // The curves the line check measures the table's against are drawn at the
  // line's own exponent; for a long series at the default estimate's, which
  // is far more precise. There the line's slope over lags 1:100 moves with
  // the slow common fluctuation of the sums that also bends the curve, and
  // against curves at that slope the check warned on 10 % of exact fBm at
  // 10^7 values and H 0.95; at the estimate's exponent, on 2 to 3 %.
  double curveSlope = r.ols.slope;
  if (r.exponent && longSeries && std::isfinite(r.exponent->slope)) curveSlope = r.exponent->slope;
  r.curvesAtEstimate = curveSlope != r.ols.slope;
  r.parametric = parametricBootstrap(r.request, curveSlope, po, [&](int done) {
    if (progress) progress("parametric bootstrap", done, options.resamples);
  });
  if (r.parametric->resamples < 2) {
    throw Error(name + ": fewer than 2 simulated series could be fitted over lags " +
                std::to_string(r.points.firstLag) + ":" + std::to_string(r.points.lastLag));
  }
  if (r.parametric->bendSd > 0) {
    r.bendZ = (r.bend.value() - r.parametric->bendMean) / r.parametric->bendSd;
  }
  checkLineAgainstResamples(r);
  recheckOverTheInterval(r, po);
  if (defaultInterval && !longSeries) estimate();
  // A range asked for keeps its least-squares slope; its interval is the
  // same test inversion, over that range (the resamples' basic interval
  // when they are drawn from the normal limit, where it is that already).
  if (!defaultInterval && options.interval == IntervalMethod::kParametric &&
      !r.parametric->normalTheory) {
    r.rangeInversion =
        invertRangeSlope(r.request, r.ols.slope, r.parametric->sd, options.resamples,
                         resampleStream(a.table, points, options.seed), told, options.threads);
  }
  if (r.exponent) checkFloor(a, points, options, progress);
}

// The test of volatility clustering of the increments and, when it rejects,
// the default estimate's interval widened to hold under it.
void checkVolatilityOf(Analysed& a, const std::vector<float>& series, const Options& options,
                       const Progress& progress) {
  TableResult& r = a.result;
  if (series.size() < 200) return;
  VolatilityCheck check;
  check.test = testVolatility(presentIncrements(series));
  check.warns = check.test.pValue <= kVolatilityLevel;
  if (check.warns) {
    const int points = static_cast<int>(series.size());
    exponent::MeanSquareGls gls(points, r.exponent->lags);
    check.spread =
        volatilitySpread(gls, series, options.resamples,
                         mixBits(resampleStream(a.table, points, options.seed) ^ 0x766f6c61ULL),
                         options.threads, [&](int done, int total) {
                           if (progress) progress("volatility", done, total);
                         });
    const exponent::InversionResult& v = r.exponent->inversion;
    widenInterval(check, r.exponent->slope / 2, v.low, v.high);
  }
  r.volatility = check;
}

// --interval block: the moving-block bootstrap of the series' increments.
void analyseBlocks(Analysed& a, const std::vector<float>& series, std::optional<int> points,
                   const Options& options, const Progress& progress) {
  const std::string& name = a.table.name;
  TableResult& r = a.result;
  if (r.csvGaps > 0) {
    throw Error(name + ": " + option("--interval", OptionValue::word("block")) +
                " resamples blocks of the series' increments, and the column has " +
                std::to_string(r.csvGaps) + " gaps; leave " + option("--interval") + " out");
  }
  const int length = static_cast<int>(series.size());
  BootstrapOptions bo;
  bo.resamples = options.resamples;
  bo.seed = resampleStream(a.table, points, options.seed);
  bo.block = options.block.value_or(0);
  if (bo.block > largestBlock(length)) {
    throw Error(option("--block", OptionValue::number(bo.block)) + ": the series' " +
                std::to_string(length - 1) +
                " increments leave fewer than two places to start a block that long; give at "
                "most " +
                std::to_string(largestBlock(length)) + " (e.g. " +
                option("--block", OptionValue::number(defaultBlock(length, r.points.lastLag))) +
                ")");
  }
  r.bootstrap = bootstrapSlope(series, r.request, r.ols.slope, bo, [&](int done) {
    if (progress) progress("block bootstrap", done, options.resamples);
  });
  if (r.bootstrap->resamples < 2) {
    // A --csv column has no --series name: the source's name stands.
    throw Error(
        (options.series ? option("--series", OptionValue::typed(*options.series)) : Message(name)) +
        ": fewer than 2 resamples could be fitted");
  }
}

}  // namespace

void analyse(Analysed& a, const std::vector<float>& series, std::optional<int> points,
             const Options& options, const Progress& progress) {
  TableResult& r = a.result;
  r.table = a.table.name;
  r.request = requestFor(options, points);
  r.defaultRange = !options.lags && !options.autoLags;
  r.profile = options.profile;
  if (options.autoLags) findScalingRangeOf(a.table, r, options, progress);
  r.points = selectPoints(a.table, r.request);
  r.request.lastLag = r.points.lastLag;
  r.ols = fitLine(r.points.x, r.points.y, r.points.w);
  r.bend = bendOf(r.points.x, r.points.y, r.points.w);
  r.bendZ = NAN;
  r.localSlopes = fitRangeLocalSlopes(a.table, r);
  r.curveSlopes = localSlopes(a.table, r.request.points);
  for (const TableLine& line : a.table.lines)
    r.curve.push_back(line.infinite ? NAN : ordinate(line.lnSum, line.lag, r.request.points));
  // Too short for fBm's simulations: no interval of the model, and no check
  // calibrated by them (the block bootstrap, which resamples the series
  // itself, is still made when asked for).
  if (points && *points < kLeastIntervalPoints) {
    if (options.interval != IntervalMethod::kBlock) {
      r.intervalWithheld = "N = " + std::to_string(*points) + " is below " +
                           std::to_string(kLeastIntervalPoints) +
                           ", the least length lagfit makes an interval for (the estimate fits "
                           "the mean squares of 3 lags or more up to N / 20)";
    }
  } else if (points) {
    analyseWithLength(a, *points, options, progress);
  }
  if (r.exponent && points && !series.empty() && r.csvGaps == 0)
    checkVolatilityOf(a, series, options, progress);
  r.tails = tailsOf(series);
  if (series.size() >= 3) r.spikes = checkSpikes(series);
  if (options.interval == IntervalMethod::kBlock)
    analyseBlocks(a, series, points, options, progress);
  if (!options.orders.empty()) analyseOrders(r, a.table, series, options, progress);
  // The seed reported is the one given (the stream is made from it).
  if (r.parametric) r.parametric->seed = options.seed;
  if (r.exponent) r.exponent->seed = options.seed;
  if (r.rangeInversion) r.rangeInversion->seed = options.seed;
  if (r.bootstrap) r.bootstrap->seed = options.seed;
  r.warnings = warningsOf(r);
}

}  // namespace lagsf::stats
