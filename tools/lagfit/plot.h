// The plot: an upper panel of the log-log points with the fitted line over
// the fit range, the fit range shaded and reference slopes on request, and a
// lower panel of the local slope d ln S / d ln k. Several tables are overlaid
// in one plot, each in its own colour, named in a legend inside the upper
// panel.
//
// The page has the size the user asks for (PlotStyle); margins, the numbers
// on the axes, the panels and the legend are laid out from the page and font
// size, so that every text lies inside the page whatever the size.
//
// With the structure functions of every order (PlotPage::orders), the figure
// shows the orders instead: a panel of ln(S_q(k) / S_q(k0)) against ln k for
// each order q, its points and its fitted line over the fit range, each curve
// named at its end, and beside it (below it on a narrow page) a panel of
// zeta(q) against q with each order's 95 % interval, the monofractal line
// q H (H = zeta(2) / 2), the fitted log-normal curve and each reference
// slope r as the monofractal line with zeta(2) = r, with their key.
//
// Drawn with cairo, whose SVG, PNG and PDF surfaces give the three formats
// from the same drawing code.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "statistics/fit_result.h"
#include "statistics/multifractal.h"
#include "tools/lagfit/command_line.h"

namespace lagsf::lagfit {

// A line drawn over a stretch of ln k: y = intercept + slope x from firstX
// to lastX.
struct PlotLine {
  double slope = 0.0;
  double intercept = 0.0;
  double firstX = 0.0;
  double lastX = 0.0;
};

struct PlotTable {
  std::string name;     // the table, as the legend names it
  std::string summary;  // the legend's words on its fit: "slope 0.8724 [0.7891, 0.9721], lags 1:50"
  std::string slopeText;                   // the same shortest: "slope 0.8724"
  std::vector<double> x, y;                // ln k and the fitted ordinate, finite lags only
  std::vector<double> localX, localSlope;  // lags with a local slope
  double fitFirstX = 0.0;                  // ln of the fit range's first and last lag (shaded)
  double fitLastX = 0.0;
  // The line of the slope reported, drawn over the lags it was fitted to:
  // from lineFirstX to lineLastX (the fit range when they are NaN).
  double slope = 0.0;
  double intercept = 0.0;
  double lineFirstX = NAN;
  double lineLastX = NAN;
  // The least-squares line of the fit range, drawn dashed as a second line
  // when the slope reported is another estimate (the default's GLS), with
  // the legend's words on it: "least squares 0.7064, lags 1:100".
  std::optional<PlotLine> leastSquares;
  std::string leastSquaresText;
  // A short mark for each warning ("no single exponent", "noise?", "cycle
  // near lag 61"), drawn in red in a box of their own in the upper panel.
  std::vector<std::string> marks;

  double firstX() const { return std::isnan(lineFirstX) ? fitFirstX : lineFirstX; }
  double lastX() const { return std::isnan(lineLastX) ? fitLastX : lineLastX; }
};

// The figure's table from its analysis: the points and local slopes from
// `table` (ordinates with N when the result has it), the line of the slope
// reported over its own lags (the GLS estimate's, lags 1 to K, its
// intercept the mean of y - slope x there; else the least-squares line of
// the fit range) and the least-squares line beside it, the legend's words on
// each, and a mark for each warning of `result`.
PlotTable plotTableOf(const stats::Table& table, const stats::TableResult& analysis,
                      const FitResult& result);

// The short mark of a warning of kind `kind` ("line" -> "no single
// exponent"), with the cycle's half period for a cycle ("cycle near lag
// 61"); empty for a kind without one.
std::string warningMark(const std::string& kind, const FitResult& result);

// One order's curve and exponent. The curve is normalised at one lag k0 (the
// first fitted): y = ln S_q(k) - ln S_q(k0), so every order starts at 0 and
// the curves fan out by their slopes instead of lying at heights of their own.
struct PlotOrder {
  double q = 0.0;
  std::vector<double> x, y;          // ln k and ln(S_q(k) / S_q(k0)), the lags with a value
  double zeta = 0.0;                 // the least-squares slope over the fit range
  double intercept = 0.0;            // of the fitted line in the same terms: y = intercept + zeta x
  double ciLow = 0.0, ciHigh = 0.0;  // its 95 % interval; NaN without one
  bool momentMayBeInfinite = false;  // drawn hollow and grey, not as a point of the spectrum
};

struct PlotOrders {
  std::vector<PlotOrder> curves;  // empty: the second-order figure
  int normalLag = 1;              // k0
  double fitFirstX = 0.0, fitLastX = 0.0;
  double hurst = 0.0;       // zeta(2) / 2, of the monofractal line q H
  double lambda2 = 0.0;     // the log-normal curve's; NaN when not reported (no curve)
  double logNormalH = 0.0;  // zeta(q) = (H + lambda2 / 2) q - lambda2 q^2 / 2 with this H
};

// The figure's orders from the result's orders and intermittency: each
// curve normalised at the first lag fitted (k0, the first of the fit range
// where the curves have a value), its line with it, the monofractal line's
// H = zeta(2) / 2 (`zeta2`, zeta(2) itself, not kept inside (0, 1) as the
// test's H is), the log-normal curve's lambda2 and H (NaN when withheld).
PlotOrders plotOrdersOf(const FitResult& result, double zeta2);
// The same from the orders' analysis.
PlotOrders plotOrdersOf(const stats::MultifractalResult& m);

struct PlotPage {
  std::vector<PlotTable> tables;
  std::vector<ReferenceSlope> references;
  std::string yLabel;  // "ln S(k)" or "ln(S(k) / (N - k))"
  PlotOrders orders;   // --orders: the figure of every order instead
};

// The upper panel's vertical range before padding: the points, each fitted
// line at the ends of its fit range, and each reference line at the ends of
// the first table's fit range.
struct VerticalRange {
  double lo = 0.0, hi = 0.0;
};
VerticalRange upperPanelRange(const PlotPage& page);

// A rectangle of the page in points, from its top left corner, y downwards.
struct PlotBox {
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

// What a drawing put where, in points: each text with its font size and its
// ink box, each panel's frame with the data range it shows, and the legend's
// box. The drawing code fills it as it draws.
enum class TextKind {
  kAxisNumber,  // the numbers on the axes and the lag scale
  kAxisTitle,   // "lag k", "ln k" and the panels' vertical titles
  kLegend,
  kReference,   // "slope 2/3" beside its reference line, in either panel
  kOrderLabel,  // "q = 3" at the end of its curve, right of the panel
  kMark,        // a warning's mark, in its box in the upper panel: "no single exponent"
};
struct PlacedText {
  TextKind kind;
  std::string text;
  double size = 0.0;
  PlotBox box;
};
struct PlacedPanel {
  PlotBox frame;
  double xLo = 0.0, xHi = 0.0, yLo = 0.0, yHi = 0.0;
};
// A fitted line of the upper panel as drawn, in data coordinates.
struct PlacedLine {
  std::size_t table = 0;
  bool leastSquares = false;  // the second line, dashed
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};
struct PlotDrawing {
  double width = 0.0, height = 0.0;
  PlacedPanel upper, lower;  // the second-order figure's panels
  // The figure of every order's panels: the curves and the exponents; with
  // them `upper` and `lower` are all 0 and the legend is the exponents' key.
  PlacedPanel curves, exponents;
  PlotBox legend;  // all 0 without a legend
  PlotBox marks;   // the box of the warnings' marks; all 0 without them
  std::vector<PlacedText> texts;
  std::vector<PlacedLine> lines;  // the second-order figure's fitted lines
};

// Draws `page` in `style` without writing a file and says what went where.
PlotDrawing drawnPlot(const PlotPage& page, const PlotStyle& style);

// Writes the plot to `path` in `format`. A file that cannot be written gives
// an Error naming it and the reason.
void writePlot(const std::string& path, PlotFormat format, const PlotPage& page,
               const PlotStyle& style);

}  // namespace lagsf::lagfit
