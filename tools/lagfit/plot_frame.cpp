// The frame both figures share (see the header): ticks and their numbers,
// the page's rows, the left margin, and boxes of rows in a panel's corner.
#include "tools/lagfit/plot_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lagsf::lagfit::plotting {
namespace {

// Rounds span / wanted up to the nearest 1, 2, 2.5, 5 or 10 times a power of ten, so the range
// holds at most about `wanted` steps: a span of 7 with 4 wanted gives 1.75, hence a step of 2. The
// span must be positive, as its logarithm is taken.
double niceStep(double span, int wanted) {
  const double raw = span / wanted;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (raw <= m * mag) return m * mag;
  }
  // Reached only when rounding in the logarithm or the power leaves `raw` a hair above 10 * mag.
  return 10.0 * mag;
}

// A tick's number with as many decimals as the step has (2.5: one, so
// that -2.5, 0.0, 2.5 are not shown as -2, 0, 2).
std::string number(double v, double step) {
  char buf[32];
  int decimals = 0;
  while (decimals < 6) {
    const double scaled = step * std::pow(10.0, decimals);
    // The tolerance is relative to the step, since a step such as 0.1 is not exact in binary. 0.25
    // gives 0.25, 2.5, 25 and so stops at two decimals.
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
    ++decimals;
  }
  // Ticks are summed step by step, so the one at zero may come out as a tiny negative number,
  // which would print as "-0.0".
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
  return buf;
}

std::vector<double> multiples(const Range& r, double step) {
  std::vector<double> out;
  // The slack of 1e-9 steps keeps a tick that falls on either end of the range from being lost to
  // rounding. The step must be positive or the loop would not end.
  for (double v = std::ceil(r.lo / step - 1e-9) * step; v <= r.hi + step * 1e-9; v += step)
    out.push_back(v);
  return out;
}

// Numbers the lag ticks, every tick or the powers of ten alone, each that
// keeps half a font size from the one before and stays inside the margins;
// says how many it numbered.
int numberLagTicks(std::vector<Tick>& ticks, bool every, const Frame& f, const Canvas& c,
                   double baseline, double pageWidth, double margin, double font) {
  int numbered = 0;
  double lastRight = -INFINITY;
  for (Tick& t : ticks) {
    // Clearing first lets lagTicks run a second pass over ticks the first has already numbered.
    t.label.clear();
    if (!t.major && !every) continue;
    const std::string label = std::to_string(std::lround(std::exp(t.value)));
    const PlotBox b = c.box(label, f.px(t.value), baseline, 0.5);
    // A skipped number leaves `lastRight` alone, so the next is measured against the last one
    // really shown. This relies on ticks in ascending order.
    if (b.left < lastRight + font / 2 || b.left < margin || b.right > pageWidth - margin) continue;
    t.label = label;
    lastRight = b.right;
    ++numbered;
  }
  return numbered;
}

PlotBox cornerBox(const Frame& f, double inset, double w, double h, Corner corner) {
  switch (corner) {
    case Corner::kTopLeft:
      return {f.left + inset, f.top + inset, f.left + inset + w, f.top + inset + h};
    case Corner::kTopRight:
      return {f.right() - inset - w, f.top + inset, f.right() - inset, f.top + inset + h};
    case Corner::kBottomRight:
      return {f.right() - inset - w, f.bottom() - inset - h, f.right() - inset, f.bottom() - inset};
    case Corner::kBottomLeft:
      break;
  }
  return {f.left + inset, f.bottom() - inset - h, f.left + inset + w, f.bottom() - inset};
}

}  // namespace

std::vector<Tick> verticalTicks(const Frame& f, const LineMetrics& m) {
  const double span = f.y.hi - f.y.lo;
  std::vector<Tick> best;
  for (int wanted = std::max(2, static_cast<int>(f.height / (2.6 * m.height())));; ++wanted) {
    const double step = niceStep(span, wanted);
    // Grid lines closer than 1.5 line heights end the search with the previous, coarser ticks; the
    // first try is exempt, so there is a result to return.
    if (step / span * f.height < 1.5 * m.height() && !best.empty()) break;
    std::vector<Tick> ticks;
    int labelled = 0;
    for (double v : multiples(f.y, step)) {
      const double y = f.py(v);
      const bool fits = y - m.digit / 2 >= f.top && y + m.digit / 2 <= f.bottom();
      ticks.push_back({v, fits ? number(v, step) : ""});
      labelled += fits;
    }
    best = ticks;
    if (labelled >= 2 || wanted >= 12) break;
  }
  return best;
}

std::vector<Tick> horizontalTicks(const Frame& f, const Canvas& c, double baseline, double from,
                                  double to, double font) {
  std::vector<Tick> ticks;
  // Goes from fine to coarse and stops at the first step whose numbers are not crowded; after the
  // last try the ticks are returned as they are.
  for (int wanted = 8; wanted >= 1; --wanted) {
    const double step = niceStep(f.x.hi - f.x.lo, wanted);
    ticks.clear();
    bool crowded = false;
    double lastRight = -INFINITY;
    for (double v : multiples(f.x, step)) {
      const std::string label = number(v, step);
      const PlotBox b = c.box(label, f.px(v), baseline, 0.5);
      const bool onPage = b.left >= from && b.right <= to;
      if (onPage && b.left < lastRight + font) crowded = true;
      // Numbers off the page are not shown, so they take no part in the crowding test.
      if (onPage) lastRight = b.right;
      ticks.push_back({v, onPage ? label : ""});
    }
    if (!crowded) break;
  }
  return ticks;
}

std::vector<Tick> lagTicks(const Frame& f, const Canvas& c, double baseline, double pageWidth,
                           double margin, double font) {
  std::vector<Tick> ticks;
  for (int decade = 0; decade <= 4; ++decade) {
    for (int m = 1; m <= 9; ++m) {
      const double v = std::log(m * std::pow(10.0, decade));
      if (v >= f.x.lo && v <= f.x.hi) ticks.push_back({v, "", m == 1});
    }
  }
  // A range up to lag 8, say, holds one power of ten, too few to read a scale from, so all its
  // ticks compete for numbers.
  if (numberLagTicks(ticks, false, f, c, baseline, pageWidth, margin, font) < 2)
    numberLagTicks(ticks, true, f, c, baseline, pageWidth, margin, font);
  return ticks;
}

double widestNumber(const Canvas& c, const std::vector<Tick>& ticks) {
  double w = 0.0;
  for (const Tick& t : ticks)
    if (!t.label.empty()) w = std::max(w, c.width(t.label));
  return w;
}

double titleRight(const Canvas& c, const Frame& f, const std::vector<Tick>& ticks, double baseline,
                  double fallback, double font) {
  for (const Tick& t : ticks)
    if (!t.label.empty())
      return std::min(fallback, c.box(t.label, f.px(t.value), baseline, 0.5).left - 0.4 * font);
  return fallback;
}

PageRows pageRows(const PlotStyle& style, Canvas& c) {
  PageRows p;
  p.font = style.fontSize;
  p.small = 0.9 * style.fontSize;
  p.unit = style.fontSize / 8.0;
  // Metrics follow the canvas's current size, so each size is set before it is measured. The small
  // size must come last: placeAcross measures the axis numbers next without setting it.
  c.setSize(p.font);
  p.titleLine = c.metrics();
  c.setSize(p.small);
  p.smallLine = c.metrics();
  const double f = p.font;
  p.margin = 0.3 * f;
  const double tick = 0.3 * f;
  p.row = std::max(p.titleLine.height(), p.smallLine.height());
  p.above = std::max(p.titleLine.above, p.smallLine.above);
  p.below = std::max(p.titleLine.below, p.smallLine.below);
  p.lagBaseline = p.margin + p.above;
  p.top = p.margin + p.row + 0.2 * f + tick;
  // y runs downwards, so the foot rows are worked out upwards from the page's height.
  p.footBaseline = style.height - p.margin - p.below;
  p.bottom = p.footBaseline - p.above - 0.2 * f;
  p.numberGap = 0.3 * f;
  p.leftTitleCentre = p.margin + p.titleLine.height() / 2;
  return p;
}

double axisColumn(const PageRows& rows, double numbers, double from) {
  return from + rows.titleLine.height() + 0.35 * rows.font + numbers + rows.numberGap;
}

void growLeftMargin(TwoPanelFrame& f, double left, double pageWidth,
                    const std::function<void(double left)>& place) {
  // Moving the panels also moves the ticks, and another number may become the first of its row, so
  // the titles are measured again after each step. A title 40 wide ending at 35 with a margin of 3
  // lacks 8.
  for (;;) {
    place(left);
    double lacking = -INFINITY;
    for (const RowTitle& t : f.rowTitles)
      if (t.setsMargin) lacking = std::max(lacking, f.page.margin + t.width - t.right);
    // Tested after `place`, so the layout left behind matches the last margin tried. With no title
    // that sets the margin, `lacking` stays at minus infinity and one pass is enough.
    if (lacking <= 1e-9 || left > pageWidth / 3) break;
    left += lacking;
  }
}

double RowBox::height(std::size_t rows, const LineMetrics& m) const {
  return static_cast<double>(rows) * rowHeight - (rowHeight - m.height()) + 2 * pad;
}

std::size_t rowsInside(const Frame& f, double inset, const RowBox& b, const LineMetrics& m) {
  // RowBox::height solved for the rows: the last row needs no gap below it, so that gap is added
  // back. With 55 allowed, pad 4, row height 12 and line height 10, 49 / 12 gives 4 rows, 54 high.
  const double tallest =
      std::min(f.height - 2 * inset, 0.55 * f.height) - 2 * b.pad + (b.rowHeight - m.height());
  // Clamped before the cast, as converting a negative double to an unsigned type is undefined.
  return static_cast<std::size_t>(std::max(0.0, std::floor(tallest / b.rowHeight)));
}

PlotBox leastHidingCorner(const Frame& f, double inset, double w, double h,
                          const std::vector<Corner>& order,
                          const std::function<int(const PlotBox&)>& hidden) {
  PlotBox best;
  int fewest = 0;
  bool first = true;
  for (Corner corner : order) {
    const PlotBox b = cornerBox(f, inset, w, h, corner);
    const int n = hidden(b);
    if (first || n < fewest) best = b, fewest = n, first = false;
  }
  return best;
}

}  // namespace lagsf::lagfit::plotting
