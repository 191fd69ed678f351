/*
 * Builds the text and JSON reports by appending piece after piece to one string per call. Both
 * formatters take the standard error and the limits from TableResult's accessors, which choose
 * between bootstrap and least squares, so the two forms report the same interval. H and its limits
 * are not stored: they are the slope's values halved at output time. The helpers differ in
 * precision, since text rounds to six decimals while JSON keeps enough digits to restore the
 * double.
 */
#include "tools/lagfit/report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace lagsf::lagfit {
namespace {

// A value from about 1e56 up would not fit the buffer; snprintf then cuts the text short and still
// ends it with a null.
std::string fixed(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// JSON has no literal for infinity or NaN, so both become null and the document still parses.
std::string jsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  // The shortest form of a double needs far fewer than 64 characters, so the error code can be
  // ignored. No null is written, hence the string is built from the two pointers.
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

// With N given, S(k) is divided by its N - k terms, which makes the ordinate the log of a mean
// square.
std::string ordinate(const FitRequest& request) {
  return request.points ? "ln(S(k) / (N - k)) against ln k, N = " + std::to_string(*request.points)
                        : std::string("ln S(k) against ln k");
}

}  // namespace

double TableResult::slopeSe() const {
  return bootstrap ? bootstrap->spread : ols.slopeSe;
}
// The bootstrap interval is centred on the least-squares slope, not on the bootstrap's mean: slope
// 1, spread 0.02 and z = 2 give 0.96 here and 1.04 from ciHigh.
double TableResult::ciLow() const {
  return bootstrap ? ols.slope - bootstrap->z * bootstrap->spread : ols.ciLow;
}
double TableResult::ciHigh() const {
  return bootstrap ? ols.slope + bootstrap->z * bootstrap->spread : ols.ciHigh;
}

std::string formatText(const std::vector<TableResult>& results) {
  std::string out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const TableResult& r = results[i];
    if (i > 0) out += "\n";
    out += "table      " + r.table + "\n";
    out += "lags       " + std::to_string(r.points.firstLag) + ":" +
           std::to_string(r.points.lastLag) + ", " + std::to_string(r.ols.n) + " lags fitted\n";
    // One lag reads "lag 7", several read "lags 7, 9".
    if (!r.points.leftOut.empty()) {
      out += "left out   lag" + std::string(r.points.leftOut.size() == 1 ? " " : "s ") +
             lagList(r.points.leftOut) + ": infinite sum\n";
    }
    out += "fitted     " + ordinate(r.request) + ", " +
           (r.request.weights == Weights::kLog ? "least squares weighted by share of ln k"
                                               : "unweighted least squares") +
           "\n";
    out += "slope      " + fixed(r.ols.slope) + ", standard error " + fixed(r.slopeSe()) +
           (r.bootstrap ? " (bootstrap)" : "") + "\n";
    out += "95% CI     " + fixed(r.ciLow()) + " to " + fixed(r.ciHigh());
    if (r.bootstrap) {
      const BootstrapResult& b = *r.bootstrap;
      out += " (moving-block bootstrap: " + std::to_string(b.resamples) + " resamples, block " +
             std::to_string(b.block) + ", seed " + std::to_string(r.seed) + ")\n";
      out += "           least squares alone: " + fixed(r.ols.ciLow) + " to " +
             fixed(r.ols.ciHigh) + ", standard error " + fixed(r.ols.slopeSe) + "\n";
      if (b.dropped > 0) {
        out += "           " + std::to_string(b.dropped) +
               " resamples left out: fewer than 3 lags with a positive finite sum\n";
      }
    } else {
      // A line has two fitted parameters, so 291 lags leave 289 degrees of freedom.
      out += " (Student t, " + std::to_string(r.ols.n - 2) + " degrees of freedom)\n";
    }
    // The superscript two is spelled as its UTF-8 bytes, so the output does not depend on the
    // source file's encoding.
    out += "R\xC2\xB2         " + fixed(r.ols.r2) + "\n";
    out += "H          " + fixed(r.ols.slope / 2) + ", 95% CI " + fixed(r.ciLow() / 2) + " to " +
           fixed(r.ciHigh() / 2) + "\n";
    if (!r.request.points) {
      out += "note       without --points N the sums' N - k terms bend the line; see --help\n";
    }
  }
  return out;
}

std::string jsonString(const std::string& text) {
  std::string s = "\"";
  // Bytes are taken as unsigned so that UTF-8 bytes from 0x80 up do not turn negative, pass the
  // test below 0x20 and get escaped.
  for (unsigned char c : text) {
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
  }
  return s + "\"";
}

std::string formatJson(const std::vector<TableResult>& results) {
  std::string out;
  // Only a single result stands bare; an empty list gives an empty array, still valid JSON.
  const bool array = results.size() != 1;
  if (array) out += "[\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const TableResult& r = results[i];
    std::string o = "{";
    o += "\"table\": " + jsonString(r.table);
    o += ", \"lags\": [" + std::to_string(r.points.firstLag) + ", " +
         std::to_string(r.points.lastLag) + "]";
    o += ", \"n_lags\": " + std::to_string(r.ols.n);
    o += ", \"left_out\": [" + lagList(r.points.leftOut) + "]";
    o += ", \"points\": " + (r.request.points ? std::to_string(*r.request.points) : "null");
    o += std::string(", \"weights\": ") +
         (r.request.weights == Weights::kLog ? "\"log\"" : "\"none\"");
    o += ", \"slope\": " + jsonNumber(r.ols.slope);
    o += ", \"slope_se\": " + jsonNumber(r.slopeSe());
    o += ", \"slope_ci\": " + pair(r.ciLow(), r.ciHigh());
    o += ", \"r2\": " + jsonNumber(r.ols.r2);
    o += ", \"hurst\": " + jsonNumber(r.ols.slope / 2);
    o += ", \"hurst_ci\": " + pair(r.ciLow() / 2, r.ciHigh() / 2);
    o += std::string(", \"interval\": ") + (r.bootstrap ? "\"bootstrap\"" : "\"ols\"");
    o += ", \"ols_se\": " + jsonNumber(r.ols.slopeSe);
    o += ", \"ols_ci\": " + pair(r.ols.ciLow, r.ols.ciHigh);
    o += ", \"t_quantile\": " + jsonNumber(r.ols.tQuantile);
    // This key is absent without a bootstrap, so a reader should look at "interval" first.
    if (r.bootstrap) {
      const BootstrapResult& b = *r.bootstrap;
      o += ", \"bootstrap\": {\"resamples\": " + std::to_string(b.resamples) +
           ", \"dropped\": " + std::to_string(b.dropped) +
           ", \"block\": " + std::to_string(b.block) + ", \"seed\": " + std::to_string(r.seed) +
           ", \"spread\": " + jsonNumber(b.spread) + ", \"sd\": " + jsonNumber(b.sd) +
           ", \"mean\": " + jsonNumber(b.mean) +
           ", \"percentile\": " + pair(b.percentileLow, b.percentileHigh) + "}";
    }
    o += "}";
    if (array) out += "  ";
    out += o;
    if (array && i + 1 < results.size()) out += ",";
    out += "\n";
  }
  if (array) out += "]\n";
  return out;
}

}  // namespace lagsf::lagfit
