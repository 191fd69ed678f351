#include "statistics/results.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace lagsf::stats {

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

std::string ordinate(const FitRequest& request) {
  return request.points ? "ln(S(k) / (N - k)) against ln k, N = " + std::to_string(*request.points)
                        : std::string("ln S(k) against ln k");
}

}  // namespace

double TableResult::slope() const {
  return exponent ? exponent->slope : ols.slope;
}
std::string TableResult::intervalName() const {
  if (bootstrap) return "block-bootstrap";
  if (exponent || rangeInversion) return "test-inversion";
  if (parametric) return "parametric-bootstrap";
  return "none";
}
bool TableResult::hasInterval() const {
  return bootstrap || exponent || parametric;
}
double TableResult::slopeSe() const {
  if (bootstrap) return bootstrap->sd;
  if (exponent) return exponent->slopeSe;
  if (parametric) return parametric->sd;
  return NAN;
}
double TableResult::ciLow() const {
  if (bootstrap) return ols.slope - bootstrap->z * bootstrap->sd;
  if (const TestInversion* v = inversion()) return v->slopeLow();
  if (parametric) return parametric->ciLow;
  return NAN;
}
double TableResult::ciHigh() const {
  if (bootstrap) return ols.slope + bootstrap->z * bootstrap->sd;
  if (const TestInversion* v = inversion()) return v->slopeHigh();
  if (parametric) return parametric->ciHigh;
  return NAN;
}
const TestInversion* TableResult::inversion() const {
  if (bootstrap) return nullptr;
  if (exponent) return &*exponent;
  if (rangeInversion) return &*rangeInversion;
  return nullptr;
}

namespace {

// The model each interval assumes, as the output states it.
std::string intervalModel(const TableResult& r) {
  if (r.bootstrap) {
    return "stationary increments whose dependence is shorter than a block of " +
           std::to_string(r.bootstrap->block);
  }
  if (r.exponent || r.rangeInversion) {
    return "fractional Brownian motion, H in (0, 1), N = " + std::to_string(*r.request.points);
  }
  if (r.parametric) {
    return "fractional Brownian motion with H = " + fixed(r.parametric->hurst) +
           ", N = " + std::to_string(*r.request.points);
  }
  return "";
}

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
    if (v->inversion.normalTheory) {
      return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) +
             " (test inversion under the estimate's normal law, which holds at this N and H; no "
             "series simulated)\n           model: " +
             intervalModel(r) + "\n";
    }
    return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) + " (test inversion, " +
           std::to_string(v->replicates) + " resamples at each of " +
           std::to_string(v->inversion.exponents.size()) + " exponents, seed " +
           std::to_string(v->seed) + ")\n           model: " + intervalModel(r) + "\n";
  }
  const ParametricResult& p = *r.parametric;
  return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) + " (parametric bootstrap, " +
         std::to_string(p.resamples) +
         (p.normalTheory ? " resamples of the mean squares' normal law" : " resamples") +
         ", seed " + std::to_string(p.seed) + ")\n           model: " + intervalModel(r) + "\n";
}

std::string rangeText(const RangeFit& range) {
  return "lags " + std::to_string(range.firstLag) + ":" + std::to_string(range.lastLag) +
         ", slope " + fixed(range.slope) + " (" + fixed(range.slopeLow) + " to " +
         fixed(range.slopeHigh) + ")";
}

// What --lags auto found: the range fitted and how it was chosen, and the
// crossover to the range beside it.
std::string scalingLines(const TableResult& r) {
  const ScalingRange& s = *r.scaling;
  const std::string searched = "lags 1:" + std::to_string(r.searchLast);
  std::string out = "range      ";
  if (s.wholeRangeIsLine) {
    out += "the line check accepts the whole of " + searched + " as a line\n";
    return out;
  }
  out += "the longest range of " + searched +
         " that the line check accepts as a line (p = " + decimals(s.range.pValue, 3) + ", " +
         std::to_string(s.rangesChecked) + " ranges checked)";
  out += s.shortOfDecade ? "; it spans less than a decade\n" : "\n";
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

// --orders: one line per order, then the intermittency and the test.
std::string orderLines(const MultifractalResult& m) {
  std::string out;
  for (std::size_t i = 0; i < m.orders.size(); ++i) {
    const OrderExponent& o = m.orders[i];
    out += i == 0 ? "zeta(q)    " : "           ";
    out += "q = " + shortNumber(o.q) + ": " + fixed(o.zeta);
    if (std::isfinite(o.ciLow) && std::isfinite(o.ciHigh))
      out += ", 95% CI " + fixed(o.ciLow) + " to " + fixed(o.ciHigh);
    out += ", H(q) " + fixed(o.zeta / o.q);
    if (o.momentMayBeInfinite) out += " (its moment may be infinite: not a point of the spectrum)";
    out += "\n";
  }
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
  if (m.integralScale != m.length) {
    out += "scale      the intervals' multifractal random walks have integral scale T = " +
           shortNumber(m.integralScale) + " (default: N = " + std::to_string(m.length) + ")\n";
  }
  const std::string lags = "lags " + std::to_string(m.firstLag) + ":" + std::to_string(m.lastLag);
  if (std::isfinite(m.lambda2)) {
    out += "lambda2    " + fixed(m.lambda2);
    if (std::isfinite(m.lambda2Low) && std::isfinite(m.lambda2High))
      out += ", 95% CI " + fixed(m.lambda2Low) + " to " + fixed(m.lambda2High);
    out += " (intermittency: the curvature of zeta(q) in the log-normal model, " + lags + ")\n";
  }
  if (std::isfinite(m.pValue)) {
    out += "mf test    p = " + decimals(m.pValue, 3) + " that lambda2 is 0 (" +
           std::to_string(m.resamplesFbm) + " fBm series at H = " + decimals(m.hurst, 3) +
           "); a small p says the series is multifractal\n";
  }
  for (std::size_t i = 0; i < m.signedOrders.size(); ++i) {
    const SignedOrder& s = m.signedOrders[i];
    out += i == 0 ? "signed     " : "           ";
    out += "q = " + shortNumber(s.q) + ": ";
    const std::string lags = std::to_string(s.lags);
    const int holding = static_cast<int>(std::lround(s.share * s.lags));
    const std::string sign = s.sign > 0 ? "positive" : "negative";
    if (s.sign == 0) {
      out += "zero at all " + lags + " lags, no exponent";
    } else if (std::isfinite(s.zeta)) {
      out += sign + " at all " + lags + " lags, exponent " + fixed(s.zeta) + " of |M_q(k)|";
    } else {
      out += "the sign changes: " + sign + " at " + std::to_string(holding) + " of " + lags +
             " lags, no exponent";
    }
    out += ", asymmetry " + fixed(s.asymmetry);
    if (i == 0)
      out += " (M_1(k) the mean increment, M_q(k) the mean of (x[j+k] - x[j] - M_1(k))^q)";
    out += "\n";
  }
  return out;
}

std::string textBlock(const TableResult& r) {
  std::string out;
  out += "table      " + r.table + "\n";
  out += "lags       " + std::to_string(r.points.firstLag) + ":" +
         std::to_string(r.points.lastLag) + ", " + std::to_string(r.ols.n) + " lags fitted" +
         (r.defaultRange ? " (the default range)" : "") + "\n";
  if (r.scaling) out += scalingLines(r);
  if (!r.points.leftOut.empty()) {
    out += "left out   lag" + std::string(r.points.leftOut.size() == 1 ? " " : "s ") +
           lagList(r.points.leftOut) + ": infinite sum\n";
  }
  out += "fitted     " +
         (r.csvGaps > 0 ? "ln(S(k) / P(k)) against ln k, P(k) the pairs of lag k without a gap (" +
                              std::to_string(r.csvGaps) + " values missing)"
                        : ordinate(r.request)) +
         ", " +
         (r.request.weights == Weights::kLog ? "least squares weighted by share of ln k"
                                             : "unweighted least squares") +
         "\n";
  // A curve that is no line: said before the numbers that assume one.
  for (const Warning& w : r.warnings)
    if (w.kind == "line") out += "warning    " + w.message + "\n";
  if (r.exponent) {
    out += "slope      " + fixed(r.slope()) + ", standard error " + fixed(r.slopeSe()) +
           " (generalized least squares on the mean squares of lags 1:" +
           std::to_string(r.exponent->lags) + ")\n";
    out += "95% CI     " + intervalLine(r);
    out += "ols slope  " + fixed(r.ols.slope) + " (least squares over lags " +
           std::to_string(r.points.firstLag) + ":" + std::to_string(r.points.lastLag) +
           ", the line drawn; R\xC2\xB2 is its)\n";
  } else if (r.hasInterval()) {
    out += "slope      " + fixed(r.ols.slope) + ", standard error " + fixed(r.slopeSe()) + " (" +
           (r.bootstrap ? "moving-block" : "parametric") + " bootstrap)\n";
    out += "95% CI     " + intervalLine(r);
  } else {
    out += "slope      " + fixed(r.ols.slope) + "\n";
    out += r.csvGaps > 0
               ? "95% CI     none with gaps in the column: the simulated series have none\n"
               : "95% CI     none without the series length: give --points N or --series FILE\n";
  }
  out += "R\xC2\xB2         " + fixed(r.ols.r2) + "\n";
  out += "H          " + fixed(r.slope() / 2);
  if (r.hasInterval()) out += ", 95% CI " + fixed(r.ciLow() / 2) + " to " + fixed(r.ciHigh() / 2);
  const exponent::InversionResult* inversion = r.inversion() ? &r.inversion()->inversion : nullptr;
  if (inversion && inversion->clippedHigh && !inversion->pastHigh)
    out += " (the upper end is the model's edge: H up to 1 fits)";
  if (inversion && inversion->clippedLow && !inversion->pastLow)
    out += " (the lower end is the model's edge: H down to 0 fits)";
  out += "\n";
  if (r.multifractal) out += orderLines(*r.multifractal);
  for (const Warning& w : r.warnings)
    if (w.kind != "line") out += "warning    " + w.message + "\n";
  if (!r.request.points && r.csvGaps == 0) {
    out += "note       without --points N the sums' N - k terms bend the line; see --help\n";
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

// A number, or null when it is not finite (JSON has no NaN or infinity).
Json number(double v) {
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

Json pairOf(double a, double b) {
  return Json::array({number(a), number(b)});
}

Json numbers(const std::vector<double>& values) {
  Json list = Json::array();
  for (double v : values)
    list.push_back(number(v));
  return list;
}

// Compact JSON text. A string that is not UTF-8 (a file name in another
// encoding) has each bad byte replaced by U+FFFD, so that the output always
// parses.
std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json jsonObject(const TableResult& r) {
  Json o;
  o["table"] = r.table;
  o["lags"] = {r.points.firstLag, r.points.lastLag};
  o["n_lags"] = r.ols.n;
  o["left_out"] = r.points.leftOut;
  o["points"] = r.request.points ? Json(*r.request.points) : Json(nullptr);
  o["weights"] = r.request.weights == Weights::kLog ? "log" : "none";
  o["slope"] = number(r.slope());
  o["slope_se"] = number(r.slopeSe());
  o["slope_ci"] = r.hasInterval() ? pairOf(r.ciLow(), r.ciHigh()) : Json(nullptr);
  o["r2"] = number(r.ols.r2);
  o["hurst"] = number(r.slope() / 2);
  o["hurst_ci"] = r.hasInterval() ? pairOf(r.ciLow() / 2, r.ciHigh() / 2) : Json(nullptr);
  o["interval"] = r.intervalName();
  o["ols_se"] = number(r.ols.slopeSe);
  o["ols_ci"] = pairOf(r.ols.ciLow, r.ols.ciHigh);
  o["t_quantile"] = number(r.ols.tQuantile);
  if (r.bootstrap) {
    const BootstrapResult& b = *r.bootstrap;
    Json j;
    j["resamples"] = b.resamples;
    j["dropped"] = b.dropped;
    j["block"] = b.block;
    j["seed"] = b.seed;
    j["spread"] = number(b.spread);
    j["sd"] = number(b.sd);
    j["mean"] = number(b.mean);
    j["percentile"] = pairOf(b.percentileLow, b.percentileHigh);
    j["shift"] = number(b.mean - r.ols.slope);
    o["bootstrap"] = j;
  }
  o["interval_model"] = r.hasInterval() ? Json(intervalModel(r)) : Json(nullptr);
  o["default_lags"] = r.defaultRange;
  if (r.parametric) {
    const ParametricResult& p = *r.parametric;
    Json j;
    j["resamples"] = p.resamples;
    j["dropped"] = p.dropped;
    j["seed"] = p.seed;
    j["hurst"] = number(p.hurst);
    j["sd"] = number(p.sd);
    j["mean"] = number(p.mean);
    j["percentile"] = pairOf(p.percentileLow, p.percentileHigh);
    j["basic"] = pairOf(p.ciLow, p.ciHigh);
    j["method"] = p.normalTheory ? "normal-theory" : "simulation";
    o["parametric"] = j;
  }
  Json bend;
  bend["lower_slope"] = number(r.bend.lowerSlope);
  bend["upper_slope"] = number(r.bend.upperSlope);
  bend["value"] = number(r.bend.value());
  bend["z"] = number(r.bendZ);
  bend["threshold"] = number(kBendThreshold);
  o["bend"] = bend;
  o["local_slopes"] = numbers(r.localSlopes);
  if (r.lineCheck) {
    const LineCheck& c = *r.lineCheck;
    std::vector<int> worst;
    for (std::size_t i : c.worst)
      worst.push_back(r.lineCheckLags[i]);
    Json j;
    j["statistic"] = "smaller p-value of curvature and local slope";
    j["p_value"] = number(c.pValue);
    j["level"] = number(kLineCheckLevel);
    j["warns"] = c.warns;
    j["resamples"] = c.resamples;
    j["curvature_p"] = number(c.pQuadratic);
    j["local_slope_max"] = number(c.localSlopeMax);
    j["local_slope_p"] = number(c.pLocalSlope);
    j["smooth_t2"] = number(c.polynomialT2);
    j["smooth_p"] = number(c.pPolynomial);
    j["departs_at"] = worst;
    j["departures"] = numbers(c.departureZ);
    o["line_check"] = j;
  } else {
    o["line_check"] = nullptr;
  }
  o["scaling_range"] = nullptr;
  o["crossover"] = nullptr;
  o["scaling_search"] = nullptr;
  if (r.scaling) {
    const ScalingRange& s = *r.scaling;
    o["scaling_range"] = {s.range.firstLag, s.range.lastLag};
    if (s.crossover && s.other) {
      Json j;
      j["lag"] = number(*s.crossover);
      j["ci"] = s.crossoverLow && s.crossoverHigh ? pairOf(*s.crossoverLow, *s.crossoverHigh)
                                                  : Json(nullptr);
      j["other_lags"] = {s.other->firstLag, s.other->lastLag};
      j["other_slope"] = number(s.other->slope);
      j["other_slope_ci"] = pairOf(s.other->slopeLow, s.other->slopeHigh);
      o["crossover"] = j;
    }
    Json j;
    j["lags"] = {1, r.searchLast};
    j["whole_range_is_line"] = s.wholeRangeIsLine;
    j["short_of_decade"] = s.shortOfDecade;
    j["ranges_checked"] = s.rangesChecked;
    o["scaling_search"] = j;
  }
  o["estimator"] = r.exponent ? "gls-mean-squares" : "ols";
  o["ols_slope"] = number(r.ols.slope);
  o["gls"] = nullptr;
  o["inversion"] = nullptr;
  o["hurst_ci_clipped"] = nullptr;
  if (r.exponent) {
    const ExponentFit& e = *r.exponent;
    Json gls;
    gls["lags"] = e.lags;
    gls["slope"] = number(e.slope);
    gls["se_model"] = number(e.slopeSe);
    o["gls"] = gls;
  }
  if (const TestInversion* run = r.inversion()) {
    const exponent::InversionResult& v = run->inversion;
    Json j;
    j["replicates_per_exponent"] = run->replicates;
    j["simulated"] = v.simulated;
    j["exponents"] = numbers(v.exponents);
    j["below"] = numbers(v.below);
    j["clipped_low"] = v.clippedLow;
    j["clipped_high"] = v.clippedHigh;
    j["past_low"] = v.pastLow;
    j["past_high"] = v.pastHigh;
    j["seed"] = run->seed;
    j["method"] = v.normalTheory ? "normal-theory" : "simulation";
    o["inversion"] = j;
    o["hurst_ci_clipped"] = {v.clippedLow, v.clippedHigh};
  }
  o["csv_header"] = nullptr;
  if (r.csvHeader) {
    Json j;
    j["first_line"] = *r.csvHeader ? "names" : "data";
    j["decided"] = r.csvHeaderAuto ? "auto" : "option";
    o["csv_header"] = j;
  }
  o["csv_gaps"] = r.csvFile.empty() ? Json(nullptr) : Json(r.csvGaps);
  o["tails"] = nullptr;
  if (r.tails) {
    const TailCheck& t = *r.tails;
    Json j;
    j["alpha"] = number(t.alpha);
    j["upper"] = number(t.upper);
    j["k"] = t.k;
    j["warns"] = t.warns;
    o["tails"] = j;
  }
  o["orders"] = nullptr;
  o["intermittency"] = nullptr;
  o["multifractal"] = nullptr;
  if (r.multifractal) {
    const MultifractalResult& m = *r.multifractal;
    Json orders = Json::array();
    for (const OrderExponent& e : m.orders) {
      Json j;
      j["q"] = number(e.q);
      j["zeta"] = number(e.zeta);
      j["zeta_ci"] = std::isfinite(e.ciLow) ? pairOf(e.ciLow, e.ciHigh) : Json(nullptr);
      j["h"] = number(e.zeta / e.q);
      j["moment_may_be_infinite"] = e.momentMayBeInfinite;
      j["fitted"] = e.fitted;
      j["ess"] = number(e.ess);
      j["ess_ci"] = std::isfinite(e.essLow) ? pairOf(e.essLow, e.essHigh) : Json(nullptr);
      j["intercept"] = number(e.intercept);
      Json curve = Json::array();
      for (double v : e.lnStructure)
        curve.push_back(number(v));
      j["ln_s"] = curve;
      orders.push_back(j);
    }
    o["orders"] = orders;
    Json intermittency;
    intermittency["lambda2"] = number(m.lambda2);
    intermittency["ci"] =
        std::isfinite(m.lambda2Low) ? pairOf(m.lambda2Low, m.lambda2High) : Json(nullptr);
    intermittency["log_normal_h"] = number(m.logNormalH);
    intermittency["lags"] = {m.firstLag, m.lastLag};
    intermittency["integral_scale"] = number(m.integralScale);
    o["intermittency"] = intermittency;
    Json test;
    test["p_value"] = number(m.pValue);
    test["hurst"] = number(m.hurst);
    test["resamples_fbm"] = m.resamplesFbm;
    test["resamples_mrw"] = m.resamplesMrw;
    test["heavy_tails"] = m.heavyTails;
    test["tail_index"] = number(m.tail.alpha);  // the tails' alpha: one estimate
    test["tail_k"] = m.tail.count;
    o["multifractal"] = test;
  }
  Json warnings = Json::array();
  for (const Warning& w : r.warnings) {
    Json j;
    j["kind"] = w.kind;
    j["measure"] = w.measure;
    j["value"] = number(w.value);
    j["threshold"] = number(w.threshold);
    j["message"] = w.message;
    warnings.push_back(j);
  }
  o["warnings"] = warnings;
  o["signed_orders"] = nullptr;
  // Asked for, a list of one or more (an odd whole order is required).
  if (r.multifractal && !r.multifractal->signedOrders.empty()) {
    Json list = Json::array();
    for (const SignedOrder& s : r.multifractal->signedOrders) {
      Json j;
      j["q"] = number(s.q);
      j["sign"] = s.sign;
      j["zeta"] = number(s.zeta);
      j["share"] = number(s.share);
      j["asymmetry"] = number(s.asymmetry);
      j["lags"] = s.lags;
      list.push_back(j);
    }
    o["signed_orders"] = list;
  }
  return o;
}

}  // namespace

std::string jsonString(const std::string& text) {
  return dump(Json(text));
}

std::string formatJson(const std::vector<TableResult>& results) {
  std::string out;
  const bool array = results.size() != 1;
  if (array) out += "[\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (array) out += "  ";
    out += dump(jsonObject(results[i]));
    if (array && i + 1 < results.size()) out += ",";
    out += "\n";
  }
  if (array) out += "]\n";
  return out;
}

}  // namespace lagsf::stats
