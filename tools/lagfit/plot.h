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

#include <string>
#include <vector>

#include "statistics/fit_result.h"
#include "statistics/multifractal.h"
#include "tools/lagfit/command_line.h"

namespace lagsf::lagfit {

struct PlotTable {
  std::string name;     // the table, as the legend names it
  std::string summary;  // the legend's words on its fit: "slope 0.8724 [0.7891, 0.9721], lags 1:50"
  std::string slopeText;                   // the same shortest: "slope 0.8724"
  std::vector<double> x, y;                // ln k and the fitted ordinate, finite lags only
  std::vector<double> localX, localSlope;  // lags with a local slope
  double fitFirstX = 0.0;                  // ln of the fit range's first and last lag
  double fitLastX = 0.0;
  double slope = 0.0;
  double intercept = 0.0;
};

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
  kReference,   // "slope 2/3" beside its reference line
  kOrderLabel,  // "q = 3" at the end of its curve, right of the panel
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
struct PlotDrawing {
  double width = 0.0, height = 0.0;
  PlacedPanel upper, lower;  // the second-order figure's panels
  // The figure of every order's panels: the curves and the exponents; with
  // them `upper` and `lower` are all 0 and the legend is the exponents' key.
  PlacedPanel curves, exponents;
  PlotBox legend;  // all 0 without a legend
  std::vector<PlacedText> texts;
};

// Draws `page` in `style` without writing a file and says what went where.
PlotDrawing drawnPlot(const PlotPage& page, const PlotStyle& style);

// Writes the plot to `path` in `format`. A file that cannot be written gives
// an Error naming it and the reason.
void writePlot(const std::string& path, PlotFormat format, const PlotPage& page,
               const PlotStyle& style);

}  // namespace lagsf::lagfit
