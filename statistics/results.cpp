/*
 * Turns finished results into output: formatText builds one text block per TableResult, and
 * formatJson turns each into a FitResult and joins the JSON texts those carry. The TableResult
 * accessors decide which of several possible intervals is reported. They, intervalModel and
 * intervalLine test the optional members in a matching order, so that name, ends, model and
 * wording describe the same interval. In the text path, textBlock calls small helpers that each
 * return finished lines, or an empty string when there is nothing to say. In the JSON path, a set
 * of jsonOf overloads walks the field lists of the result structs recursively.
 */
#include "statistics/results.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "statistics/fit_result.h"

namespace lagsf::stats {

// The number of places reaches snprintf through the `*` of the format: v = 0.7061 with places = 3
// gives 0.706. A NaN prints as text, so callers that may hold one test for it first.
std::string decimals(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

namespace {

std::string fixed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// An order as typed: 2, 0.5, 2.5 (the shortest text of the double).
std::string shortNumber(double v) {
  // %g keeps at most six significant digits and drops trailing zeros, so 2.0 prints as 2 and 2.50
  // as 2.5. The integral scale goes through here as well as the orders.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string lagList(const std::vector<int>& lags) {
  std::string s;
  for (std::size_t i = 0; i < lags.size(); ++i) {
    if (i > 0) s += ", ";
    s += std::to_string(lags[i]);
  }
  return s;
}

// The series length decides what was fitted: with N known each sum is divided by its N - k terms,
// without it the bare sum is used. A column with gaps has a third ordinate, which textBlock words
// itself.
std::string ordinate(const FitRequest& request) {
  return request.points ? "ln(S(k) / (N - k)) against ln k, N = " + std::to_string(*request.points)
                        : std::string("ln S(k) against ln k");
}

}  // namespace

// With the default estimate present the least-squares slope is still kept in ols, and textBlock
// prints it on a line of its own.
double TableResult::slope() const {
  return exponent ? exponent->slope : ols.slope;
}
// The order of the tests is the rule of precedence: a bootstrap on request hides everything else,
// and the parametric interval is named only when no inversion was made. The widened case must come
// before the plain inversion, because `exponent` is set in both.
std::string TableResult::intervalName() const {
  if (bootstrap) return "block-bootstrap";
  if (exponent && volatility && volatility->warns) return "test-inversion-widened";
  if (exponent || rangeInversion) return "test-inversion";
  if (parametric) return "parametric-bootstrap";
  return "none";
}
bool TableResult::hasInterval() const {
  return bootstrap || exponent || parametric;
}
// A range's test inversion supplies interval ends but no standard error here, so with
// rangeInversion the error is still the parametric resamples' sd. NaN means that there is none.
double TableResult::slopeSe() const {
  if (bootstrap) return bootstrap->sd;
  if (exponent) return exponent->slopeSe;
  if (parametric) return parametric->sd;
  return NAN;
}
namespace {

// The interval's ends as made, before they are kept inside [0, 2].
double madeLow(const TableResult& r) {
  // The block-bootstrap interval is symmetric about the least-squares slope, not about the
  // resamples' mean: slope 1.0, z = 1.96 and sd = 0.05 give 0.902 to 1.098.
  if (r.bootstrap) return r.ols.slope - r.bootstrap->z * r.bootstrap->sd;
  // The volatility check holds its ends as H, and the slope is 2H, hence the factor: a low end of
  // 0.45 becomes a slope of 0.9. This has to be tested before inversion(), which would return the
  // interval without the widening.
  if (r.exponent && r.volatility && r.volatility->warns) return 2 * r.volatility->low;
  if (const TestInversion* v = r.inversion()) return v->slopeLow();
  if (r.parametric) return r.parametric->ciLow;
  return NAN;
}
// Mirrors madeLow branch by branch. A change of order in one has to be made in the other, or the
// two ends would come from different intervals.
double madeHigh(const TableResult& r) {
  if (r.bootstrap) return r.ols.slope + r.bootstrap->z * r.bootstrap->sd;
  if (r.exponent && r.volatility && r.volatility->warns) return 2 * r.volatility->high;
  if (const TestInversion* v = r.inversion()) return v->slopeHigh();
  if (r.parametric) return r.parametric->ciHigh;
  return NAN;
}

}  // namespace

double TableResult::ciLow() const {
  const double low = madeLow(*this);
  // NaN, meaning no interval, is passed on before the clamp, whose comparisons are not meant for
  // it. Otherwise a made end of -0.03 is reported as 0.0.
  return std::isnan(low) ? low : std::clamp(low, 0.0, 2.0);
}
double TableResult::ciHigh() const {
  const double high = madeHigh(*this);
  return std::isnan(high) ? high : std::clamp(high, 0.0, 2.0);
}
bool TableResult::edgeLow() const {
  const TestInversion* v = inversion();
  const bool widened = exponent && volatility && volatility->warns;
  // A NaN end compares false, so a missing interval is not an edge by the first test. The clipped
  // flags add the ends that were cut during the inversion or the widening, even where their value
  // is above 0.
  return madeLow(*this) <= 0.0 || (v && v->inversion.clippedLow) ||
         (widened && volatility->clippedLow);
}
bool TableResult::edgeHigh() const {
  const TestInversion* v = inversion();
  const bool widened = exponent && volatility && volatility->warns;
  // The same three grounds as edgeLow, at the top: a made end of 2.1 counts, and so does an end of
  // 1.98 that is marked as clipped.
  return madeHigh(*this) >= 2.0 || (v && v->inversion.clippedHigh) ||
         (widened && volatility->clippedHigh);
}
// The pointer refers into this TableResult, so it is valid only as long as the object lives and
// the optional is not reassigned. A block bootstrap hides both inversions, which keeps callers
// from describing an interval that is not the one reported.
const TestInversion* TableResult::inversion() const {
  if (bootstrap) return nullptr;
  if (exponent) return &*exponent;
  if (rangeInversion) return &*rangeInversion;
  return nullptr;
}

std::string intervalModel(const TableResult& r) {
  if (r.bootstrap) {
    return "stationary increments whose dependence is shorter than a block of " +
           std::to_string(r.bootstrap->block);
  }
  if (r.exponent || r.rangeInversion) {
    // The length is dereferenced unchecked: an inversion or a parametric result must come with
    // request.points set.
    return "fractional Brownian motion, H in (0, 1), N = " + std::to_string(*r.request.points);
  }
  if (r.parametric) {
    // The parametric resamples are all of one H, so the model names it, whereas the test inversion
    // covers the whole range of H.
    return "fractional Brownian motion with H = " + fixed(r.parametric->hurst) +
           ", N = " + std::to_string(*r.request.points);
  }
  return "";
}

namespace {

// Gives the text after the "95% CI" label, in two lines and with the final line feed. Call it only
// when hasInterval() is true: the last branch dereferences `parametric` without a test, relying on
// the earlier branches having taken the other kinds.
std::string intervalLine(const TableResult& r) {
  if (r.bootstrap) {
    const BootstrapResult& b = *r.bootstrap;
    return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) + " (moving-block bootstrap, " +
           std::to_string(b.resamples) + " resamples, block " + std::to_string(b.block) +
           ", seed " + std::to_string(b.seed) + "; the resamples' shift of " +
           fixed(b.mean - r.ols.slope) +
           " from the slope is the method's own and not counted)\n"
           "           model: " +
           intervalModel(r) + "\n";
  }
  if (const TestInversion* v = r.inversion()) {
    // Empty unless the widened interval is the one reported. The condition is the one in madeLow,
    // so the words appear exactly when the ends come from the volatility check.
    const std::string widened =
        r.exponent && r.volatility && r.volatility->warns
            ? "; widened " + decimals(r.volatility->spread.factor, 2) +
                  " times for the volatility clustering of the increments, by a wild bootstrap of "
                  "the estimate (" +
                  std::to_string(r.volatility->spread.resamples) + " resamples)"
            : "";
    // Under the normal law no series are drawn, so this wording leaves out the replicates, the
    // number of exponents and the seed that the next one gives.
    if (v->inversion.normalTheory) {
      return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) +
             " (test inversion under the estimate's normal law, which holds at this N and H; no "
             "series simulated" +
             widened + ")\n           model: " + intervalModel(r) + "\n";
    }
    return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) + " (test inversion, " +
           std::to_string(v->replicates) +
           (v->inversion.drawnFromLaw ? " draws of the lag sums' law" : " resamples") +
           " at each of " + std::to_string(v->inversion.exponents.size()) + " exponents, seed " +
           std::to_string(v->seed) + widened + ")\n           model: " + intervalModel(r) + "\n";
  }
  const ParametricResult& p = *r.parametric;
  return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) + " (parametric bootstrap, " +
         std::to_string(p.resamples) +
         (p.normalTheory   ? " resamples of the mean squares' normal law"
          : p.drawnFromLaw ? " draws of the lag sums' law"
                           : " resamples") +
         ", seed " + std::to_string(p.seed) + ")\n           model: " + intervalModel(r) + "\n";
}

std::string rangeText(const RangeFit& range) {
  return "lags " + std::to_string(range.firstLag) + ":" + std::to_string(range.lastLag) +
         ", slope " + fixed(range.slope) + " (" + fixed(range.slopeLow) + " to " +
         fixed(range.slopeHigh) + ")" + (range.line ? "" : ", not one line either");
}

// What --lags auto found: the range fitted and how it was chosen, and the
// crossover to the range beside it.
std::string scalingLines(const TableResult& r) {
  const ScalingRange& s = *r.scaling;
  // searchedTo is positive and below searchLast only when a cycle cut the search short. With
  // searchedTo = 25 and searchLast = 100 the text reads "lags 1:25", followed by the remark that
  // lags 1:100 were searched for the cycle.
  const bool belowCycle = s.searchedTo > 0 && s.searchedTo < r.searchLast;
  const std::string searched =
      "lags 1:" + std::to_string(belowCycle ? s.searchedTo : r.searchLast) +
      (belowCycle ? " (below a quarter of the cycle's period; lags 1:" +
                        std::to_string(r.searchLast) + " searched for it)"
                  : "");
  std::string out = "range      ";
  // With the whole range accepted there is no neighbouring range to report, so the function ends
  // here. A short span is mentioned only when the cycle shortened the search.
  if (s.wholeRangeIsLine) {
    out += "the line check accepts the whole of " + searched + " as a line";
    out += s.shortOfDecade && belowCycle ? "; it spans less than a decade\n" : "\n";
    return out;
  }
  // The wording for two ranges needs both to pass the line check and the chosen one to be the
  // lower. In the remaining cases the choice is described as the longest accepted range.
  out += (s.other && s.other->line && s.rangeIsLower
              ? "of the two ranges of " + searched +
                    " that the line check accepts, on either side of a crossover, the one at the "
                    "smaller lags"
              : "the longest range of " + searched + " that the line check accepts as a line") +
         " (p = " + decimals(s.range.pValue, 3) + ", " + std::to_string(s.rangesChecked) +
         " ranges checked)";
  out += s.shortOfDecade ? "; it spans less than a decade\n" : "\n";
  // A crossover must come with `other`, which is dereferenced below without a test. Its interval
  // is printed only when both ends exist.
  if (s.crossover) {
    out += "crossover  lag " + decimals(*s.crossover, 1);
    if (s.crossoverLow && s.crossoverHigh)
      out += ", 95% CI " + decimals(*s.crossoverLow, 1) + " to " + decimals(*s.crossoverHigh, 1) +
             " (the noise of the curves only)";
    out += "; beside the range: " + rangeText(*s.other) + "\n";
  } else if (s.other) {
    out += "beside it  " + rangeText(*s.other) + "\n";
  }
  return out;
}

// --orders: zeta(q) of each order, and ess(q) when asked for.
std::string exponentLines(const MultifractalResult& m) {
  std::string out;
  for (std::size_t i = 0; i < m.orders.size(); ++i) {
    const OrderExponent& o = m.orders[i];
    out += i == 0 ? "zeta(q)    " : "           ";
    out += "q = " + shortNumber(o.q) + ": " + fixed(o.zeta);
    // Each interval needs both ends finite, so a half-made one is dropped and the estimate stands
    // alone. The helpers below follow the same rule.
    if (std::isfinite(o.ciLow) && std::isfinite(o.ciHigh))
      out += ", 95% CI " + fixed(o.ciLow) + " to " + fixed(o.ciHigh);
    // H(q) is zeta(q) / q: for q = 2 and zeta = 1.0 it prints 0.500000. The division needs q to be
    // non-zero.
    out += ", H(q) " + fixed(o.zeta / o.q);
    if (o.momentMayBeInfinite) out += " (its moment may be infinite: not a point of the spectrum)";
    out += "\n";
  }
  // The first order stands for all of them: NaN in its ess means that the block was not asked for.
  // An infinite value there still opens the block and prints as "none".
  if (!m.orders.empty() && !std::isnan(m.orders.front().ess)) {
    for (std::size_t i = 0; i < m.orders.size(); ++i) {
      const OrderExponent& o = m.orders[i];
      out += i == 0 ? "ess(q)     " : "           ";
      out += "q = " + shortNumber(o.q) + ": " + (std::isfinite(o.ess) ? fixed(o.ess) : "none");
      if (std::isfinite(o.essLow) && std::isfinite(o.essHigh))
        out += ", 95% CI " + fixed(o.essLow) + " to " + fixed(o.essHigh);
      if (i == 0) out += " (extended self-similarity: the slope of ln S_q(k) against ln S_3(k))";
      out += "\n";
    }
  }
  return out;
}

// --orders: the walks' integral scale when it is not the default, and the
// intermittency lambda2 on the fitted lags.
std::string intermittencyLines(const MultifractalResult& m, const std::string& lags) {
  std::string out;
  // Equality with the length is how the default is recognised, and the default prints nothing.
  if (m.integralScale != m.length) {
    out += "scale      the intervals' multifractal random walks have integral scale T = " +
           shortNumber(m.integralScale) + " (default: N = " + std::to_string(m.length) + ")\n";
  }
  if (std::isfinite(m.lambda2)) {
    out += "lambda2    " + fixed(m.lambda2);
    if (std::isfinite(m.lambda2Low) && std::isfinite(m.lambda2High))
      out += ", 95% CI " + fixed(m.lambda2Low) + " to " + fixed(m.lambda2High);
    out += " (intermittency: the curvature of zeta(q) in the log-normal model, " + lags + ")\n";
  }
  return out;
}

// --orders: the magnitudes' lambda2, their cumulants' c1 and c3, the
// integral scale and the short memory.
std::string magnitudeLines(const MultifractalResult& m, const std::string& lags) {
  std::string out;
  const MagnitudeResult& g = m.magnitudes;
  // A finite lambda2 is the gate for the whole block: without it the cumulants, the integral scale
  // and the short-memory remark are left out too.
  if (std::isfinite(g.lambda2)) {
    out += "magnitudes lambda2 " + fixed(g.lambda2);
    if (std::isfinite(g.lambda2Low) && std::isfinite(g.lambda2High))
      out += ", 95% CI " + fixed(g.lambda2Low) + " to " + fixed(g.lambda2High);
    out += " (the covariance of ln |x[j+1] - x[j]| against ln(tau + 1), tau 1:" +
           std::to_string(g.lastTau) + ")\n";
    out += "           c1 " + fixed(g.c1);
    if (std::isfinite(g.c1Low) && std::isfinite(g.c1High))
      out += ", 95% CI " + fixed(g.c1Low) + " to " + fixed(g.c1High);
    out += "; c3 " + fixed(g.c3);
    if (std::isfinite(g.c3Low) && std::isfinite(g.c3High))
      out += ", 95% CI " + fixed(g.c3Low) + " to " + fixed(g.c3High);
    out += " (the slopes of the cumulants of ln |x[j+k] - x[j]| against ln k, " + lags + ")\n";
    if (std::isfinite(g.integralScale)) {
      out += "           integral scale T = " + decimals(g.integralScale, 0);
      if (std::isfinite(g.integralScaleLow) && std::isfinite(g.integralScaleHigh))
        out += ", 95% CI " + decimals(g.integralScaleLow, 0) + " to " +
               decimals(g.integralScaleHigh, 0);
      out +=
          " (where the covariance's log law ends; the record's length when it does not end "
          "inside it)\n";
    }
    if (g.shortMemory)
      out += "           the correlations fall off as a short memory's (exponential, time scale " +
             decimals(g.memoryTime, 1) + " steps): volatility clustering, not a cascade\n";
  }
  return out;
}

// --orders: the test of multifractality against the three nulls.
std::string multifractalTestLine(const MultifractalResult& m) {
  std::string out;
  // Without a finite p-value nothing is printed, not even the verdict.
  if (std::isfinite(m.pValue)) {
    out += "mf test    p = " + decimals(m.pValue, 3) +
           " that the series is not multifractal, the largest of the nulls' (the magnitudes' "
           "lambda2 among surrogates):";
    for (std::size_t i = 0; i < m.nulls.size(); ++i) {
      const NullTest& t = m.nulls[i];
      // Any name other than the two constants is worded as the fGn null, so a further null needs
      // its own branch here and in the verdict below.
      const std::string name = t.name == kFbmNull        ? "fBm at H = " + decimals(m.hurst, 3)
                               : t.name == kShuffledNull ? "shuffled increments"
                                                         : "fGn through the increments' law";
      out += std::string(i == 0 ? " " : ", ") + name + " p = " + decimals(t.pValue, 3) + " (" +
             std::to_string(t.resamples) + ")";
    }
    // Three verdicts: the claim is made; a null named by `held` could not be rejected; or `held`
    // is empty, so every null rejects, and the claim fails on the short memory of the magnitudes.
    if (m.claimed) {
      out += "; multifractal at 5 %\n";
    } else if (!m.held.empty()) {
      out += "; not multifractal at 5 %: the curvature is that of " +
             std::string(m.held == kFbmNull        ? "fBm"
                         : m.held == kShuffledNull ? "the marginal law"
                                                   : "the linear correlations") +
             "\n";
    } else {
      out +=
          "; not multifractal: every null rejects, but the magnitudes' correlations are a "
          "short memory's\n";
    }
  }
  return out;
}

// --signed: one line per signed order.
std::string signedOrderLines(const MultifractalResult& m) {
  std::string out;
  for (std::size_t i = 0; i < m.signedOrders.size(); ++i) {
    const SignedOrder& s = m.signedOrders[i];
    out += i == 0 ? "signed     " : "           ";
    out += "q = " + shortNumber(s.q) + ": ";
    const std::string lags = std::to_string(s.lags);
    // share is the fraction of lags with the stated sign, turned back into a count: 0.8 of 25 lags
    // is 20. Rounding guards against a product that falls just below the whole number.
    const int holding = static_cast<int>(std::lround(s.share * s.lags));
    const std::string sign = s.sign > 0 ? "positive" : "negative";
    // The order of these cases matters. A moment of zero everywhere has no sign to test, and a
    // sign that the surrogates can explain must be caught before an exponent is quoted for it.
    // Only then does a finite zeta mean one sign at all lags.
    if (s.sign == 0 && s.share == 0) {
      out += "zero at all " + lags + " lags, no exponent";
    } else if (std::isfinite(s.pValue) && !(s.pValue <= kNullLevel)) {
      out += "no sign at 5 % (p = " + decimals(s.pValue, 3) +
             " against symmetric surrogates): one sign at " + std::to_string(holding) + " of " +
             lags + " lags";
    } else if (std::isfinite(s.zeta)) {
      out += sign + " at all " + lags + " lags, exponent " + fixed(s.zeta) + " of |M_q(k)|";
    } else {
      out += "the sign changes: " + sign + " at " + std::to_string(holding) + " of " + lags +
             " lags, no exponent";
    }
    out += ", asymmetry " + fixed(s.asymmetry);
    if (s.sign != 0 && std::isfinite(s.pValue))
      out += ", p = " + decimals(s.pValue, 3) + " against symmetric surrogates";
    if (i == 0)
      out += " (M_1(k) the mean increment, M_q(k) the mean of (x[j+k] - x[j] - M_1(k))^q)";
    out += "\n";
  }
  return out;
}

// --orders: one line per order, then the intermittency and the test.
std::string orderLines(const MultifractalResult& m) {
  const std::string lags = "lags " + std::to_string(m.firstLag) + ":" + std::to_string(m.lastLag);
  return exponentLines(m) + intermittencyLines(m, lags) + magnitudeLines(m, lags) +
         multifractalTestLine(m) + signedOrderLines(m);
}

// Each label is padded to 11 columns, and continuation lines in the helpers start with 11 spaces,
// so a new label must keep that width. Each piece ends its own line.
std::string textBlock(const TableResult& r) {
  std::string out;
  out += "table      " + r.table + "\n";
  out += "lags       " + std::to_string(r.points.firstLag) + ":" +
         std::to_string(r.points.lastLag) + ", " + std::to_string(r.ols.n) + " lags fitted" +
         (r.defaultRange ? " (the default range)" : "") + "\n";
  if (r.profile)
    out += "profile    the cumulative sum of the series less its mean is analysed (--profile)\n";
  if (r.scaling) out += scalingLines(r);
  if (!r.points.leftOut.empty()) {
    out += "left out   lag" + std::string(r.points.leftOut.size() == 1 ? " " : "s ") +
           lagList(r.points.leftOut) + ": infinite sum\n";
  }
  // Gaps are tested before the ordinate, because the pairs that a lag keeps are then fewer than N
  // - k and each sum is divided by its own count P(k).
  out += "fitted     " +
         (r.csvGaps > 0 ? "ln(S(k) / P(k)) against ln k, P(k) the pairs of lag k without a gap (" +
                              std::to_string(r.csvGaps) + " values missing)"
                        : ordinate(r.request)) +
         ", " +
         (r.request.weights == Weights::kLog ? "least squares weighted by share of ln k"
                                             : "unweighted least squares") +
         "\n";
  // A noise analysed as a walk, a curve that is no line: said before the
  // numbers that assume one.
  for (const char* first : {"noise", "cycle", "line"})
    for (const Warning& w : r.warnings)
      if (w.kind == first) out += "warning    " + w.message + "\n";
  // Here the slope and the error come from the generalized fit, so the least-squares slope gets
  // its own line to explain the dashed line and R².
  if (r.exponent) {
    out += "slope      " + fixed(r.slope()) + ", standard error " + fixed(r.slopeSe()) +
           " (generalized least squares on the mean squares of lags 1:" +
           std::to_string(r.exponent->lags) + ")\n";
    out += "95% CI     " + intervalLine(r);
    out += "ols slope  " + fixed(r.ols.slope) + " (least squares over lags " +
           std::to_string(r.points.firstLag) + ":" + std::to_string(r.points.lastLag) +
           ", dashed in the plot; R\xC2\xB2 is its)\n";
  } else if (r.hasInterval()) {
    out += "slope      " + fixed(r.ols.slope) + ", standard error " + fixed(r.slopeSe()) + " (" +
           (r.bootstrap ? "moving-block" : "parametric") + " bootstrap)\n";
    out += "95% CI     " + intervalLine(r);
  } else {
    out += "slope      " + fixed(r.ols.slope) + "\n";
    // The reasons go from the most specific to the most general: a stated reason first, then gaps
    // in the column, and only then the advice to give the length.
    out += !r.intervalWithheld.empty() ? "95% CI     none: " + r.intervalWithheld + "\n"
           : r.csvGaps > 0
               ? "95% CI     none with gaps in the column: the simulated series have none\n"
               : "95% CI     none without the series length: give --points N or --series FILE\n";
  }
  // The escapes are the two UTF-8 bytes of the superscript two, which fill one column, hence nine
  // spaces. The character after such an escape must not be a hex digit, or it would be read as
  // part of it.
  out += "R\xC2\xB2         " + fixed(r.ols.r2) + "\n";
  // H is half the slope, and the ends are halved likewise: a slope of 1.012346 gives 0.506173.
  out += "H          " + fixed(r.slope() / 2);
  if (r.hasInterval()) out += ", 95% CI " + fixed(r.ciLow() / 2) + " to " + fixed(r.ciHigh() / 2);
  const exponent::InversionResult* inversion = r.inversion() ? &r.inversion()->inversion : nullptr;
  // At most one remark follows. A slope outside its own interval comes first: a slope of 2.05 lies
  // above an end clamped to 2. Then comes an end at the edge, the upper before the lower, so when
  // both are edges only the upper is named.
  const bool pastLow = inversion && inversion->pastLow, pastHigh = inversion && inversion->pastHigh;
  if (pastLow || (r.hasInterval() && r.slope() < r.ciLow()))
    out +=
        " (the slope is below what fBm of any H in (0, 1) gives: the interval is the model's "
        "edge)";
  else if (pastHigh || (r.hasInterval() && r.slope() > r.ciHigh()))
    out +=
        " (the slope is above what fBm of any H in (0, 1) gives: the interval is the model's "
        "edge)";
  else if (r.hasInterval() && r.edgeHigh())
    out += " (the upper end is the model's edge: H up to 1 fits)";
  else if (r.hasInterval() && r.edgeLow())
    out += " (the lower end is the model's edge: H down to 0 fits)";
  out += "\n";
  if (r.multifractal) out += orderLines(*r.multifractal);
  for (const Warning& w : r.warnings)
    if (w.kind != "line" && w.kind != "noise" && w.kind != "cycle")
      out += "warning    " + w.message + "\n";
  // With gaps the sums are divided by P(k), so the note on the N - k terms would not apply and is
  // left out.
  if (!r.request.points && r.csvGaps == 0) {
    out +=
        "note       without --points N the sums' N - k terms bend the line; see --help "
        "--points\n";
  }
  if (r.csvHeaderGuessed) {
    out += "note       line 1 of " + r.csvFile +
           " was taken as the column names (a field of it is not a number); give --header no "
           "if it is a row of data\n";
  }
  return out;
}

}  // namespace

std::string formatText(const std::vector<TableResult>& results) {
  std::string out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) out += "\n";
    out += textBlock(results[i]);
  }
  return out;
}

namespace {

using Json = nlohmann::ordered_json;

// The JSON of each kind of field value. Declared first: each finds the
// others for the values it holds.
Json jsonOf(double v);
// A string literal passed to jsonOf would land here, because a pointer converts to bool in
// preference to std::string. Pass a std::string.
Json jsonOf(bool v);
Json jsonOf(int v);
Json jsonOf(std::int64_t v);
Json jsonOf(std::uint64_t v);
Json jsonOf(const std::string& v);
// The templates are declared ahead because argument-dependent lookup does not search this
// namespace for a double or a std container of plain values: an overload declared after a
// template's body would not be found from it.
template <class T>
Json jsonOf(const std::optional<T>& v);
template <class T>
Json jsonOf(const std::vector<T>& v);
template <class T, std::size_t N>
Json jsonOf(const std::array<T, N>& v);
template <ResultStruct T>
Json jsonOf(const T& v);

// A number, or null when it is not finite (JSON has no NaN or infinity).
Json jsonOf(double v) {
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}
Json jsonOf(bool v) {
  return Json(v);
}
Json jsonOf(int v) {
  return Json(v);
}
Json jsonOf(std::int64_t v) {
  return Json(v);
}
Json jsonOf(std::uint64_t v) {
  return Json(v);
}
Json jsonOf(const std::string& v) {
  return Json(v);
}
template <class T>
Json jsonOf(const std::optional<T>& v) {
  // An empty optional reached here becomes null. Whether its key appears at all is decided one
  // level up, by the struct's overload.
  return v ? jsonOf(*v) : Json(nullptr);
}
template <class T>
Json jsonOf(const std::vector<T>& v) {
  Json list = Json::array();
  for (const T& e : v)
    list.push_back(jsonOf(e));
  return list;
}
template <class T, std::size_t N>
Json jsonOf(const std::array<T, N>& v) {
  Json list = Json::array();
  for (const T& e : v)
    list.push_back(jsonOf(e));
  return list;
}

// The fallback for all types but optional and vector, whose overloads are more specialised and
// win. So 0, false, an empty string and a nested struct without content count as values and are
// written.
template <class T>
bool holdsNothing(const T&) {
  return false;
}
template <class T>
bool holdsNothing(const std::optional<T>& v) {
  return !v;
}
template <class T>
bool holdsNothing(const std::vector<T>& v) {
  return v.empty();
}

// A struct of the schema: an object of its fields under their keys, or the
// list of their values (an interval, a lag range).
template <ResultStruct T>
Json jsonOf(const T& v) {
  // A list takes every value, empty ones as null or [], so that positions keep their meaning. In
  // an object an empty field goes by whenEmpty: kNull writes the value's own empty form (null for
  // an optional, [] for a vector), kNullList writes null, and otherwise the key is left out.
  Json out = ResultFields<T>::asList ? Json::array() : Json::object();
  forEachField<T>([&](const auto& field) {
    const auto& value = v.*field.member;
    if constexpr (ResultFields<T>::asList) {
      out.push_back(jsonOf(value));
    } else if (field.whenEmpty == WhenEmpty::kNull || !holdsNothing(value)) {
      out[field.key()] = jsonOf(value);
    } else if (field.whenEmpty == WhenEmpty::kNullList) {
      out[field.key()] = nullptr;
    }
  });
  return out;
}

// Compact JSON text. A string that is not UTF-8 (a file name in another
// encoding) has each bad byte replaced by U+FFFD, so that the output always
// parses.
std::string dump(const Json& value) {
  // An indent of -1 puts everything on one line, which formatJson relies on for its layout. The
  // `false` leaves non-ASCII characters as UTF-8 instead of escaping them. The library's default
  // error handler would throw on a bad byte.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string jsonText(const FitResult& result) {
  return dump(jsonOf(result));
}

// Goes through the same dump as whole results, so the quotes are included and bad bytes are
// replaced in the same way.
std::string jsonString(const std::string& text) {
  return dump(Json(text));
}

std::string formatJson(const std::vector<FitResult>& results) {
  std::string out;
  // Exactly one result stands as a bare object. No results give an empty array, "[" and "]" on two
  // lines, so the output still parses.
  const bool array = results.size() != 1;
  if (array) out += "[\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (array) out += "  ";
    // The last character is dropped whatever it is, so `json` must end in a line feed. Text
    // straight from jsonText has none and would lose its closing brace.
    out.append(results[i].json, 0, results[i].json.size() - 1);  // without its line feed
    if (array && i + 1 < results.size()) out += ",";
    out += "\n";
  }
  if (array) out += "]\n";
  return out;
}

// fitResultOf makes each result's JSON text, and the results keep their order, so both overloads
// share one layout.
std::string formatJson(const std::vector<TableResult>& results) {
  std::vector<FitResult> fits;
  fits.reserve(results.size());
  for (const TableResult& r : results)
    fits.push_back(fitResultOf(r));
  return formatJson(fits);
}

}  // namespace lagsf::stats
