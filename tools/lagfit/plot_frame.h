// The frame both figures share: two panels on a page with the text sizes
// and rows of numbers around them, each panel's axes (its grid, its numbers
// below and left, its turned title), the lag scale over the first panel, the
// titles of the rows of numbers, the left margin that makes room for them,
// and the boxes of rows (the legend, the key) set in a panel's corner.
//
// Layout only: it measures text through the canvas but never draws, and
// it knows nothing of what the panels show (tables or orders); each figure's
// layout fills the frame from its own data.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/lagfit/plot.h"
#include "tools/lagfit/plot_geometry.h"
#include "tools/lagfit/plot_text.h"

namespace lagsf::lagfit::plotting {

// A point's radius at 8 pt text.
constexpr double kPointRadius = 0.9;

// A tick of an axis: its value and its number.
struct Tick {
  double value = 0.0;
  std::string label;  // empty: a grid line only
  bool major = true;  // on the lag scale: a power of ten
};

// Ticks of a vertical axis: grid lines at nice steps, a number at each whose
// ink stays inside the frame's height (so it meets neither the rows of
// numbers above and below the panels nor the other panel's), at least two
// numbered where the height allows. `m` is the numbers' line. The frame's
// vertical range must have a span (a padded Range has one): the steps are
// fractions of it.
std::vector<Tick> verticalTicks(const Frame& f, const LineMetrics& m);

// Ticks of a horizontal axis with their numbers on `baseline`: the most
// numbers that keep a font size between them, each number left out (the
// tick kept) whose ink would not lie between `from` and `to` across the
// page; when even the widest step crowds them, that step's numbers all the
// same. The numbers' size is the canvas's; the frame's horizontal range must have a
// span, as for verticalTicks.
std::vector<Tick> horizontalTicks(const Frame& f, const Canvas& c, double baseline, double from,
                                  double to, double font);

// The lag scale above a frame whose x is ln k: a tick at every lag 1..9
// times a power of ten up to 10^4 inside the range, a number at each power
// of ten that has room between `margin` and the page's other margin. A
// range of less than two decades' numbers (a short table) numbers every tick
// that has room instead.
std::vector<Tick> lagTicks(const Frame& f, const Canvas& c, double baseline, double pageWidth,
                           double margin, double font);

// The widest number among `ticks` at the canvas's size; 0 when none is
// numbered.
double widestNumber(const Canvas& c, const std::vector<Tick>& ticks);

// Where a title that heads a row of numbers must end: before the row's first
// number (less 0.4 font sizes), and never right of `fallback`.
double titleRight(const Canvas& c, const Frame& f, const std::vector<Tick>& ticks, double baseline,
                  double fallback, double font);

// The text sizes of a page and the rows around its panels: the lag numbers
// above them and the numbers at the page's foot.
struct PageRows {
  double font = 0.0;   // axis titles
  double small = 0.0;  // numbers, legend and labels
  double unit = 1.0;   // line widths and marks: 1 at 8 pt text
  LineMetrics titleLine, smallLine;
  double margin = 0.0;              // from the page's edges
  double row = 0.0;                 // a line of either size
  double above = 0.0, below = 0.0;  // ink above and below a baseline, either size
  double lagBaseline = 0.0;         // the lag numbers above the panels
  double top = 0.0;                 // the panels' top edge, under the lag scale's ticks
  double footBaseline = 0.0;        // the numbers at the page's foot
  double bottom = 0.0;              // the lowest edge a panel may have above them
  double numberGap = 0.0;           // between a vertical axis's numbers and its frame
  double leftTitleCentre = 0.0;     // the x of a turned title at the page's left margin
};

// The rows of `style`'s page, measured on `c` (left at the small size).
PageRows pageRows(const PlotStyle& style, Canvas& c);

// Where a vertical axis's column left of its frame ends when it begins at
// `from` (its width, from 0): its turned title, its numbers `numbers` wide,
// the gap to the frame.
double axisColumn(const PageRows& rows, double numbers, double from = 0.0);

// A panel with its axes.
struct PanelAxes {
  Frame frame;
  std::vector<Tick> xTicks;  // the grid's lines across; their numbers below the panel when numbered
  bool xNumbered = false;
  double xBaseline = 0.0;
  std::vector<Tick> yTicks;    // the grid's lines up, numbered left of the frame
  double yNumbersRight = 0.0;  // where those numbers end
  std::string yTitle;          // turned, centred on the panel's middle; empty: none
  bool yTitleRich = false;     // with subscripts (Canvas::upwardRichText)
  double yTitleCentre = 0.0;   // the turned title's x
};

// A title at the head of a row of numbers ("lag k", "ln k", "q"), `width`
// wide at the title's size, ending at `right` on the row's baseline.
// `setsMargin`: it heads its row at the page's left margin, which grows until
// it fits (see growLeftMargin); a title between the panels does not.
struct RowTitle {
  std::string text;
  double width = 0.0, right = 0.0, baseline = 0.0;
  bool setsMargin = true;
};

// The frame of a figure: the page's rows, the two panels' axes, the lag
// scale over the first panel and the rows' titles.
struct TwoPanelFrame {
  PageRows page;
  PanelAxes first, second;
  std::vector<Tick> lagTicks;  // over the first panel, numbered on page.lagBaseline
  std::vector<RowTitle> rowTitles;
};

// The left margin of the panels, grown from `left` until each row title
// that sets the margin begins at least a margin from the page's edge (or the
// margin passes a third of the page's width). `place(left)` lays the panels
// and their ticks out for a margin and fills `f.rowTitles`; what it left for
// the last margin tried stays.
void growLeftMargin(TwoPanelFrame& f, double left, double pageWidth,
                    const std::function<void(double left)>& place);

// A box of rows of text inside a panel, each row led by a sample (a line, a
// marker): the legend, the key.
struct RowBox {
  PlotBox box;             // all 0 when it holds no rows
  double pad = 0.0;        // around the rows
  double sample = 0.0;     // the sample and the space after it
  double rowHeight = 0.0;  // baseline to baseline
  // The height of `rows` rows of text of line `m`.
  double height(std::size_t rows, const LineMetrics& m) const;
  // The width of rows whose widest text is `widest` wide.
  double width(double widest) const { return widest + 2 * pad + sample; }
};

// How many rows a box may hold inside `f`, `inset` from its edges: no taller
// than a little over half of it, so that the marks keep room beside it; 0
// when not one fits.
std::size_t rowsInside(const Frame& f, double inset, const RowBox& b, const LineMetrics& m);

// A corner of a frame.
enum class Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

// The box `w` x `h` set `inset` inside the corner of `f` where `hidden(box)`
// counts least, the corners tried in `order` (the first wins a tie; an
// empty `order` gives an all-0 box).
PlotBox leastHidingCorner(const Frame& f, double inset, double w, double h,
                          const std::vector<Corner>& order,
                          const std::function<int(const PlotBox&)>& hidden);

}  // namespace lagsf::lagfit::plotting
