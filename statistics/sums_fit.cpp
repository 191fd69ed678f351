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
#include <charconv>
#include <climits>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/table_line.h"
#include "package/lagsf/fit.h"
#include "platform/threads.h"
#include "statistics/constants.h"
#include "statistics/results.h"
#include "statistics/table_analysis.h"
#include "statistics/table_reader.h"

namespace lagsf {
namespace {

namespace lf = stats;

// A whole-number option in its row's range, refused by its field name.
int whole(std::int64_t value, const char* flag) {
  return static_cast<int>(lf::wholeOption(lf::optionRule(flag), static_cast<long long>(value)));
}

// The table lagsf writes for `sums`, as lagfit reads it back: the program's
// lines up to the first zero sum, parsed by lagfit's own table reader, so
// that the fit sees the values lagfit sees in the file (seven or eight digits
// of each logarithm, not the float itself).
lf::Table tableOf(std::span<const float> sums, const std::string& name) {
  const TableExtent extent = tableExtent(sums);
  const std::size_t limit = lf::kMaxTableLags;
  if (extent.lines > limit || (extent.lines == limit && extent.noLogarithm))
    throw FitError("sums has a nonzero sum for lag " + std::to_string(limit + 1) +
                   "; a table holds at most " + std::to_string(limit) + " lags (pass the first " +
                   std::to_string(limit) + " sums)");
  if (extent.noLogarithm) {
    const std::size_t i = *extent.noLogarithm;
    throw FitError("sums[" + std::to_string(i) + "] (lag " + std::to_string(i + 1) + ") is " +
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
    throw FitError(
        "sums: the first sum is zero (a constant series, or fewer than 2 values): the table "
        "has no line to fit");
  return lf::parseTable(bytes, name);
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
  const std::string least = shortest(lf::kLeastOrder);
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const double q = orders[i];
    const std::string at = "orders[" + std::to_string(i) + "]";
    if (!(q > 0.0 && q <= lf::kLargestOrder))
      throw FitError(at + " must be from " + least + " to 8, not " + shortest(q));
    if (lf::belowLeastOrder(q))
      throw FitError(at + " must be from " + least + " to 8, not " + shortest(q) +
                     ": the moment of so small an order is 1 + q E ln|x[j+k] - x[j]| to the "
                     "precision of the sums, and its exponent carries no scaling information");
    for (std::size_t j = 0; j < i; ++j) {
      if (orders[j] == q)
        throw FitError(at + ": " + shortest(q) + " is given twice; give each order once");
      if (lf::ordersTooClose(orders[j], q))
        throw FitError(at + ": " + shortest(q) + " is closer than " + least + " to orders[" +
                       std::to_string(j) + "] = " + shortest(orders[j]) +
                       ": the intermittency is the curvature of zeta(q), which orders so close "
                       "cannot measure; give orders at least " +
                       least + " apart");
    }
  }
  return orders;
}

// lagfit's options from the caller's, checked in the order lagfit's command
// line is: each value's range, then what it needs.
lf::Options optionsOf(const FitOptions& given) {
  constexpr lf::Wording kLibrary = lf::Wording::kLibrary;
  lf::Options options;
  options.wording = kLibrary;
  if (given.lags) options.lags = lf::checkLags(given.lags->first, given.lags->last, kLibrary);
  if (given.points) options.points = whole(*given.points, "--points");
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
    if (block) {
      lf::requireNeeds(lf::Needs::kSeries, "the block bootstrap resamples the series",
                       "interval='block'", given.series.has_value(), kLibrary);
    } else {
      lf::requireNeeds(lf::Needs::kLength, "the parametric bootstrap needs the series length",
                       "interval='parametric'", lengthKnown, kLibrary);
    }
  }
  if (given.resamples) {
    options.resamples = whole(*given.resamples, "--resamples");
    lf::requireNeeds(lf::optionRule("--resamples"), "resamples", lengthKnown, kLibrary);
  }
  if (given.seed) {
    options.seed = static_cast<std::uint64_t>(
        lf::wholeOption(lf::optionRule("--seed"), static_cast<long long>(*given.seed)));
    lf::requireNeeds(lf::optionRule("--seed"), "seed", lengthKnown, kLibrary);
  }
  if (given.autoLags) {
    if (given.lags) {
      throw FitError("lags=(" + std::to_string(given.lags->first) + ", " +
                     std::to_string(given.lags->last) +
                     ") and autoLags: give a range or ask for one to be found, not both");
    }
    options.autoLags = true;
    lf::requireNeeds(lf::Needs::kLength,
                     "the scaling range is found by the line check, which needs the series length",
                     "lags='auto'", lengthKnown, kLibrary);
    if (options.resamples < 19) {
      throw FitError(
          "lags='auto': the line check ranks the curve among the resamples' curves "
          "and needs at least 19 of them; give resamples=19 or more (resamples=" +
          std::to_string(options.resamples) + " given)");
    }
  }
  if (given.block) {
    options.block = whole(*given.block, "--block");
    lf::requireNeeds(lf::optionRule("--block"), "block",
                     options.interval == lf::IntervalMethod::kBlock, kLibrary);
  }
  if (!given.orders.empty()) {
    options.orders = checkedOrders(given.orders);
    if (!given.series) {
      throw FitError(
          "orders: the structure functions of every order are formed from the series; give "
          "series too");
    }
  }
  options.ess = given.ess;
  options.signedOrders = given.signedOrders;
  if (given.integralScale) options.integralScale = whole(*given.integralScale, "--integral-scale");
  if (given.threads) options.threads = whole(*given.threads, "--threads");
  const bool ordersGiven = !given.orders.empty();
  if (given.ess) lf::requireNeeds(lf::optionRule("--ess"), "ess", ordersGiven, kLibrary);
  if (given.signedOrders)
    lf::requireNeeds(lf::optionRule("--signed"), "signedOrders", ordersGiven, kLibrary);
  if (given.integralScale)
    lf::requireNeeds(lf::optionRule("--integral-scale"), "integralScale", ordersGiven, kLibrary);
  lf::requireOrdersFor(options, "", kLibrary);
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
  out.slope = r.slope();
  out.r2 = r.ols.r2;
  out.hurst = r.slope() / 2;
  out.interval = r.intervalName();
  if (r.hasInterval()) {
    out.slopeSe = r.slopeSe();
    out.slopeCi = ConfidenceInterval{r.ciLow(), r.ciHigh()};
    out.hurstCi = ConfidenceInterval{r.ciLow() / 2, r.ciHigh() / 2};
  }
  if (r.multifractal) {
    // The JSON text's "orders", "intermittency" and "multifractal", field for field.
    const lf::MultifractalResult& m = *r.multifractal;
    for (const lf::OrderExponent& e : m.orders) {
      FitOrder order;
      order.q = e.q;
      order.zeta = e.zeta;
      if (std::isfinite(e.ciLow)) order.zetaCi = ConfidenceInterval{e.ciLow, e.ciHigh};
      order.h = e.zeta / e.q;
      order.momentMayBeInfinite = e.momentMayBeInfinite;
      order.fitted = e.fitted;
      order.ess = e.ess;
      if (std::isfinite(e.essLow)) order.essCi = ConfidenceInterval{e.essLow, e.essHigh};
      out.orders.push_back(order);
    }
    FitIntermittency intermittency;
    intermittency.lambda2 = m.lambda2;
    if (std::isfinite(m.lambda2Low))
      intermittency.lambda2Ci = ConfidenceInterval{m.lambda2Low, m.lambda2High};
    intermittency.logNormalH = m.logNormalH;
    intermittency.lags = {m.firstLag, m.lastLag};
    intermittency.integralScale = m.integralScale;
    out.intermittency = intermittency;
    FitMultifractalTest test;
    test.pValue = m.pValue;
    test.hurst = m.hurst;
    test.resamplesFbm = m.resamplesFbm;
    test.resamplesMrw = m.resamplesMrw;
    test.heavyTails = m.heavyTails;
    test.tailIndex = m.tail.alpha;
    out.multifractal = test;
    for (const lf::SignedOrder& s : m.signedOrders)
      out.signedOrders.push_back({s.q, s.sign, s.zeta, s.share, s.asymmetry, s.lags});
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
  // Every threaded step of the fit reads the cores from the one count, with
  // the caller's threads as its limit on this thread.
  const platform::CoreLimit cores(given.threads ? options.threads : 0);
  options.threads = platform::usableCores();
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
