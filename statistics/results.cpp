#include "statistics/results.h"

#include <charconv>
#include <cmath>
#include <cstdio>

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

std::string jsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

std::string pair(double a, double b) {
  std::string s = "[";
  s += jsonNumber(a);
  s += ", ";
  s += jsonNumber(b);
  s += "]";
  return s;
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
  if (exponent) return "test-inversion";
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
  if (exponent) return exponent->slopeLow();
  if (parametric) return parametric->ciLow;
  return NAN;
}
double TableResult::ciHigh() const {
  if (bootstrap) return ols.slope + bootstrap->z * bootstrap->sd;
  if (exponent) return exponent->slopeHigh();
  if (parametric) return parametric->ciHigh;
  return NAN;
}

namespace {

// The model each interval assumes, as the output states it.
std::string intervalModel(const TableResult& r) {
  if (r.bootstrap) {
    return "stationary increments whose dependence is shorter than a block of " +
           std::to_string(r.bootstrap->block);
  }
  if (r.exponent) {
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
  if (r.exponent) {
    const ExponentFit& e = *r.exponent;
    return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) + " (test inversion, " +
           std::to_string(e.replicates) + " resamples at each of " +
           std::to_string(e.inversion.exponents.size()) + " exponents, seed " +
           std::to_string(e.seed) + ")\n           model: " + intervalModel(r) + "\n";
  }
  const ParametricResult& p = *r.parametric;
  return fixed(r.ciLow()) + " to " + fixed(r.ciHigh()) + " (parametric bootstrap, " +
         std::to_string(p.resamples) + " resamples, seed " + std::to_string(p.seed) +
         ")\n           model: " + intervalModel(r) + "\n";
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
  out += "fitted     " + ordinate(r.request) + ", " +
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
    out += "95% CI     none without the series length: give --points N or --series FILE\n";
  }
  out += "R\xC2\xB2         " + fixed(r.ols.r2) + "\n";
  out += "H          " + fixed(r.slope() / 2);
  if (r.hasInterval()) out += ", 95% CI " + fixed(r.ciLow() / 2) + " to " + fixed(r.ciHigh() / 2);
  if (r.exponent && r.exponent->inversion.clippedHigh && !r.exponent->inversion.pastHigh)
    out += " (the upper end is the model's edge: H up to 1 fits)";
  if (r.exponent && r.exponent->inversion.clippedLow && !r.exponent->inversion.pastLow)
    out += " (the lower end is the model's edge: H down to 0 fits)";
  out += "\n";
  for (const Warning& w : r.warnings)
    if (w.kind != "line") out += "warning    " + w.message + "\n";
  if (!r.request.points) {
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

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when
// the bytes there are not one (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short).
std::size_t utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string s = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // JSON text is Unicode: a byte that is not part of well-formed UTF-8
      // (a file name in another encoding) is written as U+FFFD, so that the
      // output always parses.
      const std::size_t n = utf8Length(text, i);
      if (n == 0) {
        s += "\\ufffd";
        ++i;
      } else {
        s.append(text, i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\t':
        s += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          s += buf;
        } else {
          s += static_cast<char>(c);
        }
    }
    ++i;
  }
  return s + "\"";
}

namespace {

std::string numberList(const std::vector<double>& values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += ", ";
    s += jsonNumber(values[i]);
  }
  return s + "]";
}

std::string jsonObject(const TableResult& r) {
  std::string o = "{";
  o += "\"table\": " + jsonString(r.table);
  o += ", \"lags\": [" + std::to_string(r.points.firstLag) + ", " +
       std::to_string(r.points.lastLag) + "]";
  o += ", \"n_lags\": " + std::to_string(r.ols.n);
  o += ", \"left_out\": [" + lagList(r.points.leftOut) + "]";
  o += ", \"points\": " + (r.request.points ? std::to_string(*r.request.points) : "null");
  o += std::string(", \"weights\": ") +
       (r.request.weights == Weights::kLog ? "\"log\"" : "\"none\"");
  o += ", \"slope\": " + jsonNumber(r.slope());
  o += ", \"slope_se\": " + jsonNumber(r.slopeSe());
  o += ", \"slope_ci\": " + (r.hasInterval() ? pair(r.ciLow(), r.ciHigh()) : "null");
  o += ", \"r2\": " + jsonNumber(r.ols.r2);
  o += ", \"hurst\": " + jsonNumber(r.slope() / 2);
  o += ", \"hurst_ci\": " + (r.hasInterval() ? pair(r.ciLow() / 2, r.ciHigh() / 2) : "null");
  o += ", \"interval\": " + jsonString(r.intervalName());
  o += ", \"ols_se\": " + jsonNumber(r.ols.slopeSe);
  o += ", \"ols_ci\": " + pair(r.ols.ciLow, r.ols.ciHigh);
  o += ", \"t_quantile\": " + jsonNumber(r.ols.tQuantile);
  if (r.bootstrap) {
    const BootstrapResult& b = *r.bootstrap;
    o += ", \"bootstrap\": {\"resamples\": " + std::to_string(b.resamples) +
         ", \"dropped\": " + std::to_string(b.dropped) + ", \"block\": " + std::to_string(b.block) +
         ", \"seed\": " + std::to_string(b.seed) + ", \"spread\": " + jsonNumber(b.spread) +
         ", \"sd\": " + jsonNumber(b.sd) + ", \"mean\": " + jsonNumber(b.mean) +
         ", \"percentile\": " + pair(b.percentileLow, b.percentileHigh) +
         ", \"shift\": " + jsonNumber(b.mean - r.ols.slope) + "}";
  }
  o += ", \"interval_model\": " + (r.hasInterval() ? jsonString(intervalModel(r)) : "null");
  o += std::string(", \"default_lags\": ") + (r.defaultRange ? "true" : "false");
  if (r.parametric) {
    const ParametricResult& p = *r.parametric;
    o += ", \"parametric\": {\"resamples\": " + std::to_string(p.resamples) +
         ", \"dropped\": " + std::to_string(p.dropped) + ", \"seed\": " + std::to_string(p.seed) +
         ", \"hurst\": " + jsonNumber(p.hurst) + ", \"sd\": " + jsonNumber(p.sd) +
         ", \"mean\": " + jsonNumber(p.mean) +
         ", \"percentile\": " + pair(p.percentileLow, p.percentileHigh) +
         ", \"basic\": " + pair(p.ciLow, p.ciHigh) + "}";
  }
  o += ", \"bend\": {\"lower_slope\": " + jsonNumber(r.bend.lowerSlope) +
       ", \"upper_slope\": " + jsonNumber(r.bend.upperSlope) +
       ", \"value\": " + jsonNumber(r.bend.value()) + ", \"z\": " + jsonNumber(r.bendZ) +
       ", \"threshold\": " + jsonNumber(kBendThreshold) + "}";
  o += ", \"local_slopes\": " + numberList(r.localSlopes);
  if (r.lineCheck) {
    const LineCheck& c = *r.lineCheck;
    std::vector<int> worst;
    for (std::size_t i : c.worst)
      worst.push_back(r.lineCheckLags[i]);
    o += ", \"line_check\": {\"statistic\": \"smaller p-value of curvature and local slope\"" +
         std::string(", \"p_value\": ") + jsonNumber(c.pValue) +
         ", \"level\": " + jsonNumber(kLineCheckLevel) +
         ", \"warns\": " + (c.warns ? "true" : "false") +
         ", \"resamples\": " + std::to_string(c.resamples) +
         ", \"curvature_p\": " + jsonNumber(c.pQuadratic) +
         ", \"local_slope_max\": " + jsonNumber(c.localSlopeMax) +
         ", \"local_slope_p\": " + jsonNumber(c.pLocalSlope) +
         ", \"smooth_t2\": " + jsonNumber(c.polynomialT2) +
         ", \"smooth_p\": " + jsonNumber(c.pPolynomial) + ", \"departs_at\": [" + lagList(worst) +
         "], \"departures\": " + numberList(c.departureZ) + "}";
  } else {
    o += ", \"line_check\": null";
  }
  if (r.scaling) {
    const ScalingRange& s = *r.scaling;
    o += ", \"scaling_range\": [" + std::to_string(s.range.firstLag) + ", " +
         std::to_string(s.range.lastLag) + "]";
    if (s.crossover && s.other) {
      o += ", \"crossover\": {\"lag\": " + jsonNumber(*s.crossover) + ", \"ci\": " +
           (s.crossoverLow && s.crossoverHigh ? pair(*s.crossoverLow, *s.crossoverHigh)
                                              : std::string("null")) +
           ", \"other_lags\": [" + std::to_string(s.other->firstLag) + ", " +
           std::to_string(s.other->lastLag) + "], \"other_slope\": " + jsonNumber(s.other->slope) +
           ", \"other_slope_ci\": " + pair(s.other->slopeLow, s.other->slopeHigh) + "}";
    } else {
      o += ", \"crossover\": null";
    }
    o += ", \"scaling_search\": {\"lags\": [1, " + std::to_string(r.searchLast) +
         "], \"whole_range_is_line\": " + (s.wholeRangeIsLine ? "true" : "false") +
         ", \"short_of_decade\": " + (s.shortOfDecade ? "true" : "false") +
         ", \"ranges_checked\": " + std::to_string(s.rangesChecked) + "}";
  } else {
    o += ", \"scaling_range\": null, \"crossover\": null, \"scaling_search\": null";
  }
  o += std::string(", \"estimator\": ") + (r.exponent ? "\"gls-mean-squares\"" : "\"ols\"");
  o += ", \"ols_slope\": " + jsonNumber(r.ols.slope);
  if (r.exponent) {
    const ExponentFit& e = *r.exponent;
    const exponent::InversionResult& v = e.inversion;
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    o += ", \"gls\": {\"lags\": " + std::to_string(e.lags) + ", \"slope\": " + jsonNumber(e.slope) +
         ", \"se_model\": " + jsonNumber(e.slopeSe) + "}";
    o += ", \"inversion\": {\"replicates_per_exponent\": " + std::to_string(e.replicates) +
         ", \"simulated\": " + std::to_string(v.simulated) +
         ", \"exponents\": " + numberList(v.exponents) + ", \"below\": " + numberList(v.below) +
         ", \"clipped_low\": " + flag(v.clippedLow) + ", \"clipped_high\": " + flag(v.clippedHigh) +
         ", \"past_low\": " + flag(v.pastLow) + ", \"past_high\": " + flag(v.pastHigh) +
         ", \"seed\": " + std::to_string(e.seed) + "}";
    o += ", \"hurst_ci_clipped\": [" + flag(v.clippedLow) + ", " + flag(v.clippedHigh) + "]";
  } else {
    o += ", \"gls\": null, \"inversion\": null, \"hurst_ci_clipped\": null";
  }
  if (r.csvHeader) {
    o += std::string(", \"csv_header\": {\"first_line\": ") +
         (*r.csvHeader ? "\"names\"" : "\"data\"") +
         ", \"decided\": " + (r.csvHeaderAuto ? "\"auto\"" : "\"option\"") + "}";
  } else {
    o += ", \"csv_header\": null";
  }
  if (r.tails) {
    const TailCheck& t = *r.tails;
    o += ", \"tails\": {\"alpha\": " + jsonNumber(t.alpha) + ", \"upper\": " + jsonNumber(t.upper) +
         ", \"k\": " + std::to_string(t.k) + ", \"warns\": " + (t.warns ? "true" : "false") + "}";
  } else {
    o += ", \"tails\": null";
  }
  o += ", \"warnings\": [";
  for (std::size_t i = 0; i < r.warnings.size(); ++i) {
    const Warning& w = r.warnings[i];
    if (i > 0) o += ", ";
    o += "{\"kind\": " + jsonString(w.kind) + ", \"measure\": " + jsonString(w.measure) +
         ", \"value\": " + jsonNumber(w.value) + ", \"threshold\": " + jsonNumber(w.threshold) +
         ", \"message\": " + jsonString(w.message) + "}";
  }
  o += "]}";
  return o;
}

}  // namespace

std::string formatJson(const std::vector<TableResult>& results) {
  std::string out;
  const bool array = results.size() != 1;
  if (array) out += "[\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (array) out += "  ";
    out += jsonObject(results[i]);
    if (array && i + 1 < results.size()) out += ",";
    out += "\n";
  }
  if (array) out += "]\n";
  return out;
}

}  // namespace lagsf::stats
