// lagfit's analysis of one table of sums held in memory: the library's
// fitLagSums, which the Python module's fit also calls. See
// package/lagsf/fit.h.
//
// The sums become the program's table lines (tableLine), lagfit's table
// reader parses them, analyse() fits them and formatJson() writes the
// result: the steps lagfit runs on the program's table file, so the result
// is lagfit's to the digit. The options are checked here, with lagfit's
// rules on which need which, before any work starts.
#include <algorithm>
#include <cfenv>
#include <charconv>
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/table_line.h"
#include "package/lagsf/fit.h"
#include "platform/threads.h"
#include "statistics/column_table.h"
#include "statistics/constants.h"
#include "statistics/fit_result.h"
#include "statistics/options.h"
#include "statistics/sums_fit.h"
#include "statistics/table_analysis.h"
#include "statistics/table_reader.h"

namespace lagsf {
namespace stats {
namespace {

Message option(std::string_view flag, OptionValue value = {}) {
  return Message::option(flag, std::move(value));
}

// A whole-number option in its row's range, refused by its name.
int whole(std::int64_t value, const char* flag) {
  return static_cast<int>(wholeOption(optionRule(flag), static_cast<long long>(value)));
}

// The table lagsf writes for `sums`, as lagfit reads it back: the program's
// lines up to the first zero sum, parsed by lagfit's own table reader, so
// that the fit sees the values lagfit sees in the file (seven or eight digits
// of each logarithm, not the float itself).
Table tableOf(std::span<const float> sums, const std::string& name) {
  const TableExtent extent = tableExtent(sums);
  const std::size_t limit = kMaxTableLags;
  if (extent.lines > limit || (extent.lines == limit && extent.noLogarithm))
    throw Error("sums has a nonzero sum for lag " + std::to_string(limit + 1) +
                "; a table holds at most " + std::to_string(limit) + " lags (pass the first " +
                std::to_string(limit) + " sums)");
  if (extent.noLogarithm) {
    const std::size_t i = *extent.noLogarithm;
    throw Error("sums[" + std::to_string(i) + "] (lag " + std::to_string(i + 1) + ") is " +
                (std::isnan(sums[i]) ? "NaN" : "negative") + " and has no logarithm");
  }
  std::string bytes;
  TableLineText line;
  for (std::size_t i = 0; i < extent.lines; ++i) {
    tableLine(static_cast<std::int64_t>(i + 1), sums[i], line);
    bytes.append(line.data(), line.size());
  }
  // lagfit would call an empty file no table; here the sums are given.
  if (bytes.empty())
    throw Error(
        "sums: the first sum is zero (a constant series, or fewer than 2 values): the table "
        "has no line to fit");
  return parseTable(bytes, name);
}

// A number as Python's repr and lagfit's --orders show it: 2, 2.5, nan.
std::string shortest(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// lagfit's rule for --orders: each from kLeastOrder (0.01) to 8, none twice,
// no two closer than kLeastOrder.
std::vector<double> checkedOrders(const std::vector<double>& orders) {
  const std::string least = shortest(kLeastOrder);
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const double q = orders[i];
    const std::string at = "orders[" + std::to_string(i) + "]";
    if (!(q > 0.0 && q <= kLargestOrder))
      throw Error(at + " must be from " + least + " to 8, not " + shortest(q));
    if (belowLeastOrder(q))
      throw Error(at + " must be from " + least + " to 8, not " + shortest(q) +
                  ": the moment of so small an order is 1 + q E ln|x[j+k] - x[j]| to the "
                  "precision of the sums, and its exponent carries no scaling information");
    for (std::size_t j = 0; j < i; ++j) {
      if (orders[j] == q)
        throw Error(at + ": " + shortest(q) + " is given twice; give each order once");
      if (ordersTooClose(orders[j], q))
        throw Error(at + ": " + shortest(q) + " is closer than " + least + " to orders[" +
                    std::to_string(j) + "] = " + shortest(orders[j]) +
                    ": the intermittency is the curvature of zeta(q), which orders so close "
                    "cannot measure; give orders at least " +
                    least + " apart");
    }
  }
  return orders;
}

// The options of the fit and its interval, each value's range then what it
// needs, in the order of lagfit's command line.
void checkFitOptions(const FitOptions& given, Options& options) {
  if (given.lags) options.lags = checkLags(given.lags->first, given.lags->last);
  if (given.points) options.points = whole(*given.points, "--points");
  options.weights = given.weights == FitWeights::kLog ? Weights::kLog : Weights::kNone;
  const bool lengthKnown = given.points || given.series;
  if (given.interval) {
    const bool block = *given.interval == FitIntervalKind::kBlock;
    options.interval = block ? IntervalMethod::kBlock : IntervalMethod::kParametric;
    const Message head = option("--interval", OptionValue::word(block ? "block" : "parametric"));
    if (block) {
      requireNeeds(Needs::kSeries, "the block bootstrap resamples the series", head,
                   given.series.has_value());
    } else {
      requireNeeds(Needs::kLength, "the parametric bootstrap needs the series length", head,
                   lengthKnown);
    }
  }
  if (given.resamples) {
    options.resamples = whole(*given.resamples, "--resamples");
    requireNeeds(optionRule("--resamples"), option("--resamples"), lengthKnown);
  }
  if (given.seed) {
    options.seed = static_cast<std::uint64_t>(
        wholeOption(optionRule("--seed"), static_cast<long long>(*given.seed)));
    requireNeeds(optionRule("--seed"), option("--seed"), lengthKnown);
  }
}

// --lags auto, the block, the orders and their options.
void checkSearchAndOrders(const FitOptions& given, Options& options) {
  const bool lengthKnown = given.points || given.series;
  if (given.autoLags) {
    if (given.lags) {
      throw Error(option("--lags", OptionValue::range(given.lags->first, given.lags->last)) +
                  " and autoLags: give a range or ask for one to be found, not both");
    }
    options.autoLags = true;
    requireNeeds(Needs::kLength,
                 "the scaling range is found by the line check, which needs the series length",
                 option("--lags", OptionValue::word("auto")), lengthKnown);
    requireLineCheckResamples(options.resamples);
  }
  if (given.block) {
    options.block = whole(*given.block, "--block");
    requireNeeds(optionRule("--block"), option("--block"),
                 options.interval == IntervalMethod::kBlock);
  }
  options.profile = given.profile;
  if (given.profile)
    requireNeeds(optionRule("--profile"), option("--profile"), given.series.has_value());
  const bool ordersGiven = !given.orders.empty();
  if (ordersGiven) {
    options.orders = checkedOrders(given.orders);
    requireNeeds(Needs::kSeries,
                 "the structure functions of every order are formed from the series",
                 option("--orders"), given.series.has_value());
  }
  options.ess = given.ess;
  options.signedOrders = given.signedOrders;
  if (given.integralScale) options.integralScale = whole(*given.integralScale, "--integral-scale");
  if (given.threads) options.threads = whole(*given.threads, "--threads");
  if (given.ess) requireNeeds(optionRule("--ess"), option("--ess"), ordersGiven);
  if (given.signedOrders) requireNeeds(optionRule("--signed"), option("--signed"), ordersGiven);
  if (given.integralScale)
    requireNeeds(optionRule("--integral-scale"), option("--integral-scale"), ordersGiven);
  requireOrdersFor(options, "");
}

// Refuses a value of the series that is not finite in single precision; a
// NaN is a gap where `gaps` allows it, and `noGap` (when given) says why it
// is not.
void checkSeriesValues(std::span<const float> values, bool gaps, const Message* noGap) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isfinite(values[i]) || (gaps && std::isnan(values[i]))) continue;
    const std::string at = "series[" + std::to_string(i) + "]";
    if (std::isnan(values[i]) && noGap != nullptr) throw Error(at + " is NaN: " + *noGap);
    throw Error(at + " is not a finite number in single precision");
  }
}

// The checks of every option, before any work starts.
Options checkedOptions(const FitOptions& given) {
  Options options;
  checkFitOptions(given, options);
  checkSearchAndOrders(given, options);
  return options;
}

// Analyses the table `makeTable` gives (with the series and N it sets) under
// the fit's settings, one fit at a time.
template <class MakeTable>
FitResult analysedFit(const FitOptions& given, Options options, const MakeTable& makeTable) {
  // The simulation's FFT plans are made and destroyed by a library whose
  // planner is not thread-safe: one fit at a time.
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> hold(oneAtATime);
  const ProgramFpSettings settings;
  // Every threaded step of the fit reads the cores from the one count, with
  // the caller's threads as its limit on this thread.
  const platform::CoreLimit cores(given.threads ? options.threads : 0);
  options.threads = platform::usableCores();
  Analysed analysed;
  std::optional<int> length = options.points;
  std::vector<float> series;
  makeTable(options, analysed, series, length);
  const auto progress = [&given](const std::string&, int done, int total) {
    if (given.progress) given.progress(done, total);
  };
  analyse(analysed, series, length, options, progress);
  return fitResultOf(analysed.result);
}

}  // namespace

FitResult fitSums(std::span<const float> sums, const FitOptions& given) {
  if (given.series) checkSeriesValues(*given.series, false, nullptr);
  return analysedFit(given, checkedOptions(given),
                     [&](const Options& options, Analysed& analysed, std::vector<float>& series,
                         std::optional<int>& length) {
                       analysed.table = tableOf(sums, given.name);
                       if (given.series) {
                         series = checkedSeries({given.series->begin(), given.series->end()},
                                                "series", options, analysed.table);
                         length = static_cast<int>(series.size());
                         if (options.profile)
                           analysed.table = profileOf(series, analysed.table.name);
                       }
                     });
}

FitResult fitSeries(std::span<const float> values, std::span<const double> wide,
                    const FitOptions& given) {
  if (given.points) {
    throw Error(option("--points") +
                ": with the series alone its length is N; leave it out (or give the first N "
                "values)");
  }
  const Message noGap = "a gap is taken only with " + option("--orders") +
                        ", whose structure functions leave out the pairs that touch one";
  checkSeriesValues(values, !given.orders.empty(), &noGap);
  if (values.size() < static_cast<std::size_t>(kLeastFitValues)) {
    throw Error("series holds " + std::to_string(values.size()) + " value" +
                (values.size() == 1 ? "" : "s") + "; a fit needs at least " +
                std::to_string(kLeastFitValues) + ", for the lag sums of 3 lags");
  }
  FitOptions withSeries = given;
  withSeries.series = values;
  return analysedFit(
      withSeries, checkedOptions(withSeries),
      [&](const Options& options, Analysed& analysed, std::vector<float>& series,
          std::optional<int>& length) {
        // As lagfit makes the table of a CSV column: every lag lagsf's table
        // would hold; with gaps the mean squares over the pairs left, and no
        // simulation, which knows no gaps.
        const auto missing = static_cast<int>(
            std::count_if(values.begin(), values.end(), [](float v) { return std::isnan(v); }));
        analysed.table = missing > 0 ? tableOfGappedSeries(values, kMaxTableLags, given.name, wide)
                                     : tableOfSeries(values, kMaxTableLags, given.name, wide);
        analysed.result.csvFile = given.name;
        analysed.result.csvGaps = missing;
        series.assign(values.begin(), values.end());
        length = missing > 0 ? std::nullopt : std::optional<int>(static_cast<int>(values.size()));
        if (options.profile) {
          refuseProfileOfGaps(given.name, missing);
          analysed.table = profileOf(series, analysed.table.name);
        }
      });
}

}  // namespace stats

FitResult fitLagSums(std::span<const float> sums, const FitOptions& options) {
  try {
    return stats::fitSums(sums, options);
  } catch (const stats::Error& error) {
    throw FitError(error.message().in(stats::packageWords()));
  }
}

}  // namespace lagsf
