// lagfit's analysis of one table of sums held in memory: the library's
// fitLagSums, which the Python module's fit also calls. See
// package/lagsf/fit.h.
//
// The sums become the program's table lines (tableLine), lagfit's table
// reader parses them, analyse() fits them and formatJson() writes the
// result: the steps lagfit runs on the program's table file, so the result
// is lagfit's to the digit. The options are checked here, with lagfit's
// rules on which need which, before any work starts.
#include <cfenv>
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "numeric/fp_environment.h"
#include "package/lagsf/fit.h"
#include "textio/list_field.h"
#include "tools/lagfit/analysis.h"
#include "tools/lagfit/report.h"
#include "tools/lagfit/table.h"

namespace lagsf {
namespace {

namespace lf = lagfit;

// The program's floating-point settings while it lives, the caller's own
// afterwards (another library may have set flush-to-zero or a rounding mode,
// which would change the logarithms and the fit's last digits).
class ProgramFpSettings {
 public:
  ProgramFpSettings() {
    std::fegetenv(&saved_);
    FpEnvironment::establish();
  }
  ~ProgramFpSettings() { std::fesetenv(&saved_); }
  ProgramFpSettings(const ProgramFpSettings&) = delete;
  ProgramFpSettings& operator=(const ProgramFpSettings&) = delete;

 private:
  std::fenv_t saved_;
};

// A whole-number option from `lo` to `hi` (within int), refused by its name.
int wholeIn(std::int64_t value, const char* name, std::int64_t lo, std::int64_t hi) {
  if (value < lo || value > hi)
    throw FitError(std::string(name) + " must be from " + std::to_string(lo) + " to " +
                   std::to_string(hi) + ", not " + std::to_string(value));
  return static_cast<int>(value);
}

// The table lagsf writes for `sums`, as lagfit reads it back: the program's
// lines up to the first zero sum, parsed by lagfit's own table reader, so
// that the fit sees the values lagfit sees in the file (seven or eight digits
// of each logarithm, not the float itself).
lf::Table tableOf(std::span<const float> sums, const std::string& name) {
  std::string bytes;
  TableLineText line;
  for (std::size_t i = 0; i < sums.size() && sums[i] != 0.0f; ++i) {
    const std::string lag = std::to_string(i + 1);
    if (i == lf::kMaxTableLags)
      throw FitError("sums has a nonzero sum for lag " + lag + "; a table holds at most " +
                     std::to_string(lf::kMaxTableLags) + " lags (pass the first " +
                     std::to_string(lf::kMaxTableLags) + " sums)");
    if (!tableLine(static_cast<std::int64_t>(i + 1), sums[i], line))
      throw FitError("sums[" + std::to_string(i) + "] (lag " + lag + ") is " +
                     (std::isnan(sums[i]) ? "NaN" : "negative") + " and has no logarithm");
    bytes.append(line.data(), line.size());
  }
  // lagfit would call an empty file no table; here the sums are given.
  if (bytes.empty())
    throw FitError(
        "sums: the first sum is zero (a constant series, or fewer than 2 values): the table "
        "has no line to fit");
  return lf::parseTable(bytes, name);
}

// lagfit's options from the caller's, checked in the order lagfit's command
// line is: each value's range, then what it needs.
lf::Options optionsOf(const FitOptions& given) {
  lf::Options options;
  if (given.lags) {
    options.lags =
        lf::parseLags(std::to_string(given.lags->first) + ":" + std::to_string(given.lags->last));
  }
  if (given.points) options.points = wholeIn(*given.points, "points", 2, INT_MAX);
  options.weights = given.weights == FitWeights::kLog ? lf::Weights::kLog : lf::Weights::kNone;
  if (given.series) {
    const std::span<const float> values = *given.series;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!std::isfinite(values[i]))
        throw FitError("series[" + std::to_string(i) +
                       "] is not a finite number in single precision");
  }
  const bool lengthKnown = given.points || given.series;
  if (given.interval) {
    const bool block = *given.interval == FitIntervalKind::kBlock;
    options.interval = block ? lf::IntervalMethod::kBlock : lf::IntervalMethod::kParametric;
    if (block && !given.series)
      throw FitError("interval='block': the block bootstrap resamples the series; give series too");
    if (!block && !lengthKnown)
      throw FitError(
          "interval='parametric': the parametric bootstrap needs the series length; give "
          "points or series too");
  }
  if (given.resamples) {
    options.resamples = wholeIn(*given.resamples, "resamples", 10, 100000);
    if (!lengthKnown)
      throw FitError("resamples: the bootstrap needs the series length; give points or series too");
  }
  if (given.seed) {
    if (*given.seed < 0)
      throw FitError("seed must be from 0 to " + std::to_string(LLONG_MAX) + ", not " +
                     std::to_string(*given.seed));
    options.seed = static_cast<std::uint64_t>(*given.seed);
    if (!lengthKnown)
      throw FitError("seed: the bootstrap needs the series length; give points or series too");
  }
  if (given.block) {
    options.block = wholeIn(*given.block, "block", 1, INT_MAX);
    if (options.interval != lf::IntervalMethod::kBlock)
      throw FitError(
          "block: a block length is for the block bootstrap; give interval='block' and series "
          "too");
  }
  return options;
}

FitResult resultOf(const lf::TableResult& r) {
  FitResult out;
  out.table = r.table;
  out.firstLag = r.points.firstLag;
  out.lastLag = r.points.lastLag;
  out.lagsFitted = r.ols.n;
  out.leftOut = r.points.leftOut;
  if (r.request.points) out.points = *r.request.points;
  out.slope = r.ols.slope;
  out.r2 = r.ols.r2;
  out.hurst = r.ols.slope / 2;
  out.interval = r.intervalName();
  if (r.hasInterval()) {
    out.slopeSe = r.slopeSe();
    out.slopeCi = ConfidenceInterval{r.ciLow(), r.ciHigh()};
    out.hurstCi = ConfidenceInterval{r.ciLow() / 2, r.ciHigh() / 2};
  }
  for (const lf::Warning& w : r.warnings)
    out.warnings.push_back({w.kind, w.measure, w.value, w.threshold, w.message});
  out.json = lf::formatJson({r});
  return out;
}

}  // namespace

FitResult fitLagSums(std::span<const float> sums, const FitOptions& given) {
  lf::Options options;
  try {
    options = optionsOf(given);
  } catch (const lf::Error& error) {
    throw FitError(error.what());
  }
  // The simulation's FFT plans are made and destroyed by a library whose
  // planner is not thread-safe: one fit at a time.
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> hold(oneAtATime);
  const ProgramFpSettings settings;
  try {
    lf::Analysed analysed;
    analysed.table = tableOf(sums, given.name);
    std::optional<int> length = options.points;
    std::vector<float> series;
    if (given.series) {
      series = lf::checkedSeries({given.series->begin(), given.series->end()}, "series", options,
                                 analysed.table);
      length = static_cast<int>(series.size());
    }
    const auto progress = [&given](const std::string&, int done, int total) {
      if (given.progress) given.progress(done, total);
    };
    lf::analyse(analysed, series, length, options, progress);
    return resultOf(analysed.result);
  } catch (const lf::Error& error) {
    // The series has no file name: lagfit's "--series series: ..." is said
    // as "series: ...".
    std::string message = error.what();
    const std::string seriesOption = "--series series";
    if (message.rfind(seriesOption, 0) == 0) message.erase(0, seriesOption.size() - 6);
    throw FitError(message);
  }
}

}  // namespace lagsf
