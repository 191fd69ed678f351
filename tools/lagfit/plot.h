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
// Drawn with cairo, whose SVG, PNG and PDF surfaces give the three formats
// from the same drawing code.
#pragma once

#include <string>
#include <vector>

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

struct PlotPage {
  std::vector<PlotTable> tables;
  std::vector<ReferenceSlope> references;
  std::string yLabel;  // "ln S(k)" or "ln(S(k) / (N - k))"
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
  kReference,  // "slope 2/3" beside its reference line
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
  PlacedPanel upper, lower;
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
