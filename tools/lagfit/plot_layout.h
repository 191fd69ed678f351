// The layout of the second-order figure: the upper panel of the log-log
// points with each table's fitted line and the reference slopes, the lower
// panel of the local slope, the legend in the upper panel's emptiest corner
// and each reference label beside its line, all worked out from the page and
// the font size before anything is drawn.
//
// Layout only: it measures text through the canvas but never draws, and it
// places every text inside the page and clear of the others (the legend
// gives up rows to make room for the labels; a label with no room left is
// not shown).
#pragma once

#include <string>
#include <vector>

#include "tools/lagfit/plot.h"
#include "tools/lagfit/plot_frame.h"
#include "tools/lagfit/plot_geometry.h"
#include "tools/lagfit/plot_text.h"

namespace lagsf::lagfit::plotting {

// Where the reference lines pass: through the first table's fitted line at
// the middle of its fit range, so they can be compared with it by eye; (0, 0)
// for a page without tables.
struct Anchor {
  double x0 = 0.0, y0 = 0.0;
};
Anchor referenceAnchor(const PlotPage& page);

// The upper panel's vertical range before padding (see upperPanelRange);
// empty for a page without tables.
Range upperRange(const PlotPage& page);

struct LegendRow {
  std::string text;
  int table = -1;  // the table whose line sample leads the row; -1 none
  // What leads the row: the table's line and point, its dashed
  // least-squares line, a warning's mark, or nothing.
  enum class Sample { kLine, kLeastSquares, kMark, kNone } sample = Sample::kLine;
};

struct Legend {
  RowBox box;
  std::vector<LegendRow> rows;  // empty: no legend
};

struct ReferenceLabel {
  std::string text;
  PlotBox box;  // ink box
  bool shown = false;
};

// Every place and size the second-order figure uses, in points.
struct Layout {
  TwoPanelFrame frame;  // first: the upper panel, second: the lower
  Legend legend;
  Legend marks;  // the warnings' marks, a box of their own; empty: none
  std::vector<ReferenceLabel> referenceLabels;  // one per reference slope; none without tables
  // The same labels in the local-slope panel, at the right of each
  // horizontal reference line.
  std::vector<ReferenceLabel> lowerReferenceLabels;
};

// The layout of `page` (its tables and references; its orders are not
// looked at) on `style`'s page. A page without tables gets its panels and
// axes over the default ranges, and neither legend nor labels.
Layout layOut(const PlotPage& page, const PlotStyle& style, Canvas& c);

}  // namespace lagsf::lagfit::plotting
