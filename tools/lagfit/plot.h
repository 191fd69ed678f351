// The plot: an upper panel of the log-log points with the fitted line over
// the fit range, the fit range shaded and reference slopes on request, and a
// lower panel of the local slope d ln S / d ln k. Several tables are overlaid
// in one plot, each in its own colour, named in a legend.
//
// Drawn with cairo, whose SVG, PNG and PDF surfaces give the three formats
// from the same drawing code.
#pragma once

#include <string>
#include <vector>

#include "tools/lagfit/command_line.h"

namespace lagsf::lagfit {

struct PlotTable {
  std::string label;                       // the legend text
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

// Writes the plot to `path` in `format`. A file that cannot be written gives
// an Error naming it and cairo's reason.
void writePlot(const std::string& path, PlotFormat format, const PlotPage& page);

}  // namespace lagsf::lagfit
