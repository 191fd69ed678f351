// The plot's entry points: the figure's orders from the analysis, the upper
// panel's range, and a drawing made without a file. The work is in the
// parts beside this file, one job each:
//   plot_text      the UTF-8 filter, text metrics and the canvas that draws text
//   plot_geometry  ranges, frames and the tests of boxes against each other
//   plot_frame     the two-panel frame both figures share: rows, axes, ticks, margin, boxes
//   plot_layout    the second-order figure's layout: panels, legend, reference labels
//   plot_orders_layout  the figure of every order's layout: panels, names, key
//   plot_draw      the drawing of either figure onto any cairo surface
//   plot_file      the SVG, PDF and PNG files, drawn into a hidden file and renamed
// Sizes are in points (1/72 inch). The layout is worked out from the page
// and the font size before anything is drawn; text is measured with hinting
// off, so the layout is the same on every surface.
#include "tools/lagfit/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <cairo.h>

#include "tools/lagfit/plot_draw.h"
#include "tools/lagfit/plot_geometry.h"
#include "tools/lagfit/plot_layout.h"

namespace lagsf::lagfit {

std::string warningMark(const std::string& kind, const FitResult& result) {
  if (kind == "cycle" && result.cycle && result.cycle->period > 0) {
    return "cycle near lag " +
           std::to_string(static_cast<int>(std::lround(result.cycle->period / 2)));
  }
  static const std::pair<const char*, const char*> marks[] = {
      {"line", "no single exponent"},
      {"noise", "noise? (--profile)"},
      {"cycle", "cycle"},
      {"measurement-noise", "noise floor"},
      {"volatility", "volatility clustering"},
      {"spikes", "spikes"},
      {"tails", "heavy tails"},
      {"edge", "edge of fBm"},
      {"range", "far lags"},
  };
  for (const auto& [k, mark] : marks)
    if (kind == k) return mark;
  return "";
}

PlotTable plotTableOf(const stats::Table& table, const stats::TableResult& analysis,
                      const FitResult& r) {
  PlotTable t;
  char buf[200];
  t.name = r.table;
  const std::optional<int> points =
      r.points ? std::optional<int>(static_cast<int>(*r.points)) : std::nullopt;
  for (const stats::TableLine& line : table.lines) {
    if (line.infinite) continue;
    t.x.push_back(std::log(static_cast<double>(line.lag)));
    t.y.push_back(stats::ordinate(line.lnSum, line.lag, points));
  }
  const std::vector<double> local = stats::localSlopes(table, points);
  for (std::size_t k = 0; k < local.size(); ++k) {
    t.localX.push_back(std::log(static_cast<double>(k + 1)));
    t.localSlope.push_back(local[k]);
  }
  t.fitFirstX = std::log(static_cast<double>(r.lags.first));
  t.fitLastX = std::log(static_cast<double>(r.lags.last));
  // The line of the slope reported, over the lags it was fitted to.
  int first = r.lags.first, last = r.lags.last;
  t.slope = r.slope;
  if (r.gls) {
    first = 1;
    last = r.gls->lags;
    t.lineFirstX = 0.0;
    t.lineLastX = std::log(static_cast<double>(last));
    double sum = 0.0;
    int count = 0;
    for (std::size_t j = 0; j < t.x.size(); ++j) {
      const double lag = std::exp(t.x[j]);
      if (lag > last + 0.5) break;
      sum += t.y[j] - t.slope * t.x[j];
      ++count;
    }
    t.intercept = count > 0 ? sum / count : analysis.ols.intercept;
    t.leastSquares = PlotLine{r.olsSlope, analysis.ols.intercept, t.fitFirstX, t.fitLastX};
    std::snprintf(buf, sizeof buf, "least squares %.4f, lags %d:%d", r.olsSlope, r.lags.first,
                  r.lags.last);
    t.leastSquaresText = buf;
  } else {
    t.intercept = analysis.ols.intercept;
  }
  const char* how = r.gls ? "GLS, " : "";
  if (r.slopeCi) {
    std::snprintf(buf, sizeof buf, "slope %.4f [%.4f, %.4f], %slags %d:%d", r.slope, r.slopeCi->low,
                  r.slopeCi->high, how, first, last);
  } else {
    std::snprintf(buf, sizeof buf, "slope %.4f, %slags %d:%d", r.slope, how, first, last);
  }
  t.summary = buf;
  std::snprintf(buf, sizeof buf, "slope %.4f", r.slope);
  t.slopeText = buf;
  for (const FitWarning& w : r.warnings) {
    const std::string mark = warningMark(w.kind, r);
    if (!mark.empty() && std::find(t.marks.begin(), t.marks.end(), mark) == t.marks.end())
      t.marks.push_back(mark);
  }
  return t;
}

PlotOrders plotOrdersOf(const FitResult& result, double zeta2) {
  PlotOrders p;
  const FitIntermittency& in = *result.intermittency;
  const std::vector<double>& first = result.orders.front().lnS;
  p.normalLag = in.lags.first;
  while (p.normalLag < static_cast<int>(first.size()) && !std::isfinite(first[p.normalLag - 1]))
    ++p.normalLag;
  p.fitFirstX = std::log(static_cast<double>(in.lags.first));
  p.fitLastX = std::log(static_cast<double>(in.lags.last));
  p.hurst = zeta2 / 2;
  p.lambda2 = in.lambda2;
  p.logNormalH = in.logNormalH;
  for (const FitOrder& e : result.orders) {
    PlotOrder o;
    o.q = e.q;
    o.zeta = e.zeta;
    o.ciLow = e.zetaCi ? e.zetaCi->low : NAN;
    o.ciHigh = e.zetaCi ? e.zetaCi->high : NAN;
    o.momentMayBeInfinite = e.momentMayBeInfinite;
    const double at = e.lnS[static_cast<std::size_t>(p.normalLag - 1)];
    o.intercept = e.intercept - at;
    for (std::size_t k = 1; k <= e.lnS.size(); ++k) {
      if (!std::isfinite(e.lnS[k - 1])) continue;
      o.x.push_back(std::log(static_cast<double>(k)));
      o.y.push_back(e.lnS[k - 1] - at);
    }
    p.curves.push_back(o);
  }
  return p;
}

PlotOrders plotOrdersOf(const stats::MultifractalResult& m) {
  FitResult result;
  stats::addMultifractal(m, result);
  return plotOrdersOf(result, m.zeta2);
}

VerticalRange upperPanelRange(const PlotPage& page) {
  const plotting::Range y = plotting::upperRange(page);
  return {y.lo, y.hi};
}

PlotDrawing drawnPlot(const PlotPage& page, const PlotStyle& style) {
  const cairo_rectangle_t extents{0, 0, style.width, style.height};
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* cr = cairo_create(surface);
  PlotDrawing record;
  plotting::draw(cr, page, style, record);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw Error(cairo_status_to_string(status));
  return record;
}

}  // namespace lagsf::lagfit
