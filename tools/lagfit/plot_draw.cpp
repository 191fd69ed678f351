// The plot's drawing (see the header). The marks both figures use come
// first (colours, lines, points, the shaded fit range, the grid, the axes of
// the two-panel frame, the translucent box of rows), then each figure's
// panels, legend or key, and labels. Lines are drawn before the points over
// them, so that the points they were fitted to stay visible.
#include "tools/lagfit/plot_draw.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lagfit/plot_frame.h"
#include "tools/lagfit/plot_geometry.h"
#include "tools/lagfit/plot_layout.h"
#include "tools/lagfit/plot_orders_layout.h"
#include "tools/lagfit/plot_text.h"

namespace lagsf::lagfit::plotting {
namespace {

// --- Marks of both figures ------------------------------------------------

struct Rgb {
  double r, g, b;
};
// Colours that stay apart for readers with the common colour blindnesses.
constexpr Rgb kPalette[] = {{0.00, 0.45, 0.70}, {0.84, 0.37, 0.00}, {0.00, 0.62, 0.45},
                            {0.80, 0.47, 0.65}, {0.34, 0.71, 0.91}, {0.90, 0.62, 0.00}};

// A warning's mark: dark red.
constexpr Rgb kMarkRed = {0.70, 0.07, 0.07};

Rgb colourOf(std::size_t i) {
  return kPalette[i % std::size(kPalette)];
}

// A table's fitted line: its colour, darker, so that it shows through the
// points drawn over it.
Rgb lineColourOf(std::size_t i) {
  const Rgb c = colourOf(i);
  return {c.r * 0.55, c.g * 0.55, c.b * 0.55};
}

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

// A point's circle as a path of its own, for the caller to fill or stroke.
void dot(cairo_t* cr, double x, double y, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
}

// Reference line i gets a dash pattern of its own, the same in every panel
// and in the key.
void referenceDash(cairo_t* cr, std::size_t i, double unit) {
  static const double patterns[][4] = {
      {4, 2.5, 4, 2.5}, {1.2, 1.8, 1.2, 1.8}, {6, 2, 1.2, 2}, {8, 2.5, 8, 2.5}};
  double scaled[4];
  for (int k = 0; k < 4; ++k)
    scaled[k] = patterns[i % std::size(patterns)][k] * unit;
  cairo_set_dash(cr, scaled, 4, 0);
}

// A dashed grey line in dash pattern `dash`, `width` units wide: the
// reference lines and the monofractal line.
void dashedLine(cairo_t* cr, std::size_t dash, double width, double unit, double x0, double y0,
                double x1, double y1) {
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, width * unit);
  referenceDash(cr, dash, unit);
  line(cr, x0, y0, x1, y1);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// Drawing limited to the frame until cairo_restore.
void clipTo(cairo_t* cr, const Frame& f) {
  cairo_save(cr);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_clip(cr);
}

// The fit range from ln k = `from` to `to` shaded light grey across the
// panel's height.
void shade(cairo_t* cr, const Frame& f, double from, double to) {
  cairo_set_source_rgb(cr, 0.925, 0.925, 0.925);
  cairo_rectangle(cr, f.px(from), f.top, f.px(to) - f.px(from), f.height);
  cairo_fill(cr);
}

void gridLines(cairo_t* cr, double unit, const PanelAxes& a) {
  const Frame& f = a.frame;
  cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
  cairo_set_line_width(cr, 0.4 * unit);
  for (const Tick& t : a.xTicks)
    line(cr, f.px(t.value), f.top, f.px(t.value), f.bottom());
  for (const Tick& t : a.yTicks)
    line(cr, f.left, f.py(t.value), f.right(), f.py(t.value));
}

// The panels' frames, in the axes' dark grey.
void strokeFrames(cairo_t* cr, double unit, std::initializer_list<const Frame*> frames) {
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  cairo_set_line_width(cr, 0.6 * unit);
  for (const Frame* f : frames) {
    cairo_rectangle(cr, f->left, f->top, f->width, f->height);
    cairo_stroke(cr);
  }
}

// The lag scale above a panel: ticks up from its top edge, their numbers on
// the page's lag baseline at the small size.
void drawLagScale(Canvas& c, const Frame& f, const std::vector<Tick>& ticks, const PageRows& p) {
  cairo_t* cr = c.cr();
  cairo_set_line_width(cr, 0.5 * p.unit);
  for (const Tick& t : ticks)
    line(cr, f.px(t.value), f.top, f.px(t.value), f.top - (t.major ? 0.3 : 0.15) * p.font);
  c.setSize(p.small);
  for (const Tick& t : ticks)
    if (!t.label.empty()) c.text(TextKind::kAxisNumber, t.label, f.px(t.value), p.lagBaseline, 0.5);
}

// The axes of both panels in the frames' dark grey: the frames, the lag
// scale over the first panel, each panel's numbers below (when numbered)
// and left of it, the rows' titles and the panels' turned titles.
void drawAxes(Canvas& c, const TwoPanelFrame& fr) {
  const PageRows& p = fr.page;
  strokeFrames(c.cr(), p.unit, {&fr.first.frame, &fr.second.frame});
  drawLagScale(c, fr.first.frame, fr.lagTicks, p);
  for (const PanelAxes* a : {&fr.first, &fr.second}) {
    if (!a->xNumbered) continue;
    for (const Tick& t : a->xTicks)
      if (!t.label.empty())
        c.text(TextKind::kAxisNumber, t.label, a->frame.px(t.value), a->xBaseline, 0.5);
  }
  for (const PanelAxes* a : {&fr.first, &fr.second}) {
    for (const Tick& t : a->yTicks)
      if (!t.label.empty())
        c.text(TextKind::kAxisNumber, t.label, a->yNumbersRight,
               a->frame.py(t.value) + p.smallLine.digit / 2, 1.0);
  }
  c.setSize(p.font);
  for (const RowTitle& t : fr.rowTitles)
    c.text(TextKind::kAxisTitle, t.text, t.right, t.baseline, 1.0);
  for (const PanelAxes* a : {&fr.first, &fr.second}) {
    if (a->yTitle.empty()) continue;
    const double middle = a->frame.top + a->frame.height / 2;
    if (a->yTitleRich) {
      c.upwardRichText(TextKind::kAxisTitle, a->yTitle, a->yTitleCentre, middle);
    } else {
      c.upwardText(TextKind::kAxisTitle, a->yTitle, a->yTitleCentre, middle);
    }
  }
}

// A box of rows (the legend, the key) on a translucent white box with a
// light frame, so the points under it still show: each row's sample drawn
// by `sample(row, y)` at the middle of its digits, then its text.
void drawRowBox(Canvas& c, const RowBox& b, const PageRows& p,
                const std::vector<std::string>& texts,
                const std::function<void(std::size_t, double)>& sample,
                const std::vector<bool>& marks = {}) {
  cairo_t* cr = c.cr();
  const PlotBox& box = b.box;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  cairo_set_line_width(cr, 0.4 * p.unit);
  cairo_stroke(cr);
  c.setSize(p.small);
  double baseline = box.top + b.pad + p.smallLine.above;
  const double textLeft = box.left + b.pad + b.sample;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    sample(i, baseline - p.smallLine.digit / 2);
    const bool mark = i < marks.size() && marks[i];
    if (mark) {
      setColour(cr, kMarkRed);
    } else {
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    }
    c.text(mark ? TextKind::kMark : TextKind::kLegend, texts[i], textLeft, baseline, 0.0);
    baseline += b.rowHeight;
  }
}

// --- The second-order figure ------------------------------------------------

// One shading per panel from the first table's first fitted lag to the
// last table's last: each table's own range is where its fitted line runs,
// and shadings laid over each other would darken to grey.
void shadeFitRanges(cairo_t* cr, const PlotPage& page, const Frame& f) {
  Range fit;
  for (const PlotTable& t : page.tables) {
    fit.add(t.fitFirstX);
    fit.add(t.fitLastX);
  }
  if (!(fit.lo <= fit.hi)) return;
  shade(cr, f, fit.lo, fit.hi);
}

// A table's second line, the least-squares one: thinner and dashed.
void leastSquaresDash(cairo_t* cr, double unit) {
  const double dash[] = {2.5 * unit, 1.5 * unit};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 0.6 * unit);
}

// The points, each table's fitted line over its lags (and its least-squares
// line over the fit range, dashed, when the slope reported is another
// estimate) and the reference lines through the anchor; each fitted line
// is recorded as drawn.
void drawUpperPanel(cairo_t* cr, const PlotPage& page, const Layout& l, PlotDrawing& record) {
  const PanelAxes& axes = l.frame.first;
  const Frame& f = axes.frame;
  const double unit = l.frame.page.unit;
  clipTo(cr, f);
  shadeFitRanges(cr, page, f);
  gridLines(cr, unit, axes);
  const Anchor a = referenceAnchor(page);
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const double v = page.references[i].value;
    dashedLine(cr, i, 0.7, unit, f.px(f.x.lo), f.py(a.y0 + v * (f.x.lo - a.x0)), f.px(f.x.hi),
               f.py(a.y0 + v * (f.x.hi - a.x0)));
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    if (t.leastSquares) {
      const PlotLine& ls = *t.leastSquares;
      setColour(cr, lineColourOf(i));
      leastSquaresDash(cr, unit);
      const double y0 = ls.intercept + ls.slope * ls.firstX,
                   y1 = ls.intercept + ls.slope * ls.lastX;
      line(cr, f.px(ls.firstX), f.py(y0), f.px(ls.lastX), f.py(y1));
      cairo_set_dash(cr, nullptr, 0, 0);
      record.lines.push_back({i, true, ls.firstX, y0, ls.lastX, y1});
    }
    setColour(cr, lineColourOf(i));
    cairo_set_line_width(cr, 0.9 * unit);
    const double y0 = t.intercept + t.slope * t.firstX(), y1 = t.intercept + t.slope * t.lastX();
    line(cr, f.px(t.firstX()), f.py(y0), f.px(t.lastX()), f.py(y1));
    record.lines.push_back({i, false, t.firstX(), y0, t.lastX(), y1});
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    setColour(cr, colourOf(i), 0.75);
    for (std::size_t j = 0; j < t.x.size(); ++j) {
      dot(cr, f.px(t.x[j]), f.py(t.y[j]), kPointRadius * unit);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

// A table's local slopes as one line, broken where a slope is not finite.
void localSlopeLine(cairo_t* cr, const Frame& f, const PlotTable& t) {
  bool drawing = false;
  for (std::size_t j = 0; j < t.localX.size(); ++j) {
    if (!std::isfinite(t.localSlope[j])) {
      drawing = false;
      continue;
    }
    const double px = f.px(t.localX[j]);
    const double py = f.py(t.localSlope[j]);
    if (drawing) {
      cairo_line_to(cr, px, py);
    } else {
      cairo_move_to(cr, px, py);
    }
    drawing = true;
  }
  cairo_stroke(cr);
}

// The local slopes, each table's fitted slope over its fit range and the
// references, as horizontal lines.
void drawLowerPanel(cairo_t* cr, const PlotPage& page, const Layout& l) {
  const PanelAxes& axes = l.frame.second;
  const Frame& f = axes.frame;
  const double unit = l.frame.page.unit;
  clipTo(cr, f);
  shadeFitRanges(cr, page, f);
  gridLines(cr, unit, axes);
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const double y = f.py(page.references[i].value);
    dashedLine(cr, i, 0.7, unit, f.left, y, f.right(), y);
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    if (t.leastSquares) {
      setColour(cr, lineColourOf(i));
      leastSquaresDash(cr, unit);
      line(cr, f.px(t.leastSquares->firstX), f.py(t.leastSquares->slope),
           f.px(t.leastSquares->lastX), f.py(t.leastSquares->slope));
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    setColour(cr, lineColourOf(i));
    cairo_set_line_width(cr, 0.9 * unit);
    line(cr, f.px(t.firstX()), f.py(t.slope), f.px(t.lastX()), f.py(t.slope));
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    setColour(cr, colourOf(i), 0.9);
    cairo_set_line_width(cr, 0.8 * unit);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    localSlopeLine(cr, f, page.tables[i]);
  }
  cairo_restore(cr);
}

// The legend: a row that names a table leads with its line and a point.
void drawLegend(Canvas& c, const Layout& l) {
  if (l.legend.rows.empty()) return;
  cairo_t* cr = c.cr();
  const PageRows& p = l.frame.page;
  const RowBox& b = l.legend.box;
  std::vector<std::string> texts;
  for (const LegendRow& r : l.legend.rows)
    texts.push_back(r.text);
  drawRowBox(c, b, p, texts, [&](std::size_t row, double y) {
    const LegendRow& r = l.legend.rows[row];
    if (r.table < 0 || r.sample == LegendRow::Sample::kNone) return;
    const std::size_t table = static_cast<std::size_t>(r.table);
    const double x0 = b.box.left + b.pad, x1 = x0 + 1.5 * p.font;
    setColour(cr, lineColourOf(table));
    if (r.sample == LegendRow::Sample::kLeastSquares) {
      leastSquaresDash(cr, p.unit);
      line(cr, x0, y, x1, y);
      cairo_set_dash(cr, nullptr, 0, 0);
      return;
    }
    cairo_set_line_width(cr, 0.9 * p.unit);
    line(cr, x0, y, x1, y);
    setColour(cr, colourOf(table), 0.75);
    dot(cr, b.box.left + b.pad + 0.75 * p.font, y, 1.4 * p.unit);
    cairo_fill(cr);
  });
}

// The warnings' marks: red rows, each led by a red cross.
void drawMarks(Canvas& c, const Layout& l) {
  if (l.marks.rows.empty()) return;
  cairo_t* cr = c.cr();
  const PageRows& p = l.frame.page;
  const RowBox& b = l.marks.box;
  std::vector<std::string> texts;
  for (const LegendRow& r : l.marks.rows)
    texts.push_back(r.text);
  drawRowBox(
      c, b, p, texts,
      [&](std::size_t, double y) {
        const double x0 = b.box.left + b.pad, x1 = x0 + 1.5 * p.font;
        setColour(cr, kMarkRed);
        cairo_set_line_width(cr, 1.2 * p.unit);
        line(cr, x0 + 0.3 * p.font, y, x1 - 0.3 * p.font, y);
        line(cr, (x0 + x1) / 2, y - 0.35 * p.font, (x0 + x1) / 2, y + 0.35 * p.font);
      },
      std::vector<bool>(texts.size(), true));
}

void drawReferenceLabels(Canvas& c, const Layout& l) {
  c.setSize(l.frame.page.small);
  cairo_set_source_rgb(c.cr(), 0.2, 0.2, 0.2);
  for (const auto* labels : {&l.referenceLabels, &l.lowerReferenceLabels}) {
    for (const ReferenceLabel& r : *labels) {
      if (!r.shown) continue;
      const PlotBox ink = c.box(r.text, 0, 0, 0);
      c.text(TextKind::kReference, r.text, r.box.left, r.box.top - ink.top, 0.0);
    }
  }
}

void drawSecondOrderFigure(Canvas& c, const PlotPage& page, const PlotStyle& style,
                           PlotDrawing& record) {
  const Layout l = layOut(page, style, c);
  record.upper = placed(l.frame.first.frame);
  record.lower = placed(l.frame.second.frame);
  if (!l.legend.rows.empty()) record.legend = l.legend.box.box;
  if (!l.marks.rows.empty()) record.marks = l.marks.box.box;
  drawUpperPanel(c.cr(), page, l, record);
  drawLowerPanel(c.cr(), page, l);
  drawAxes(c, l.frame);
  drawLegend(c, l);
  drawMarks(c, l);
  drawReferenceLabels(c, l);
}

// --- The figure of every order ------------------------------------------------

// A flagged order's colour, in both panels: its moment may be infinite, so
// it is drawn hollow and grey, not as a point of the spectrum.
constexpr Rgb kFlaggedGrey = {0.6, 0.6, 0.6};

Rgb orderColour(const PlotOrder& o, std::size_t i) {
  return o.momentMayBeInfinite ? kFlaggedGrey : colourOf(i);
}

Rgb orderLineColour(const PlotOrder& o, std::size_t i) {
  return o.momentMayBeInfinite ? kFlaggedGrey : lineColourOf(i);
}

// A marker of the exponents' panel: filled in the order's colour, or hollow
// and grey for an order whose moment may be infinite.
void orderMarker(cairo_t* cr, double x, double y, double radius, const PlotOrder& o, std::size_t i,
                 double unit) {
  dot(cr, x, y, radius);
  if (o.momentMayBeInfinite) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    setColour(cr, kFlaggedGrey);
    cairo_set_line_width(cr, 0.7 * unit);
    cairo_stroke(cr);
  } else {
    setColour(cr, orderColour(o, i));
    cairo_fill(cr);
  }
}

// Each order's fitted line over the fit range and its points over them,
// the flagged orders under the others, their points hollow rings.
void drawCurves(cairo_t* cr, const PlotPage& page, const OrdersLayout& l) {
  const PlotOrders& orders = page.orders;
  const Frame& f = l.frame.first.frame;
  const double unit = l.frame.page.unit;
  clipTo(cr, f);
  shade(cr, f, orders.fitFirstX, orders.fitLastX);
  gridLines(cr, unit, l.frame.first);
  for (const bool flagged : {true, false}) {
    for (std::size_t i = 0; i < orders.curves.size(); ++i) {
      const PlotOrder& o = orders.curves[i];
      if (o.momentMayBeInfinite != flagged) continue;
      setColour(cr, orderLineColour(o, i));
      cairo_set_line_width(cr, 0.9 * unit);
      line(cr, f.px(orders.fitFirstX), f.py(fittedEnd(o, orders.fitFirstX)), f.px(orders.fitLastX),
           f.py(fittedEnd(o, orders.fitLastX)));
    }
  }
  for (const bool flagged : {true, false}) {
    for (std::size_t i = 0; i < orders.curves.size(); ++i) {
      const PlotOrder& o = orders.curves[i];
      if (o.momentMayBeInfinite != flagged) continue;
      for (std::size_t j = 0; j < o.x.size(); ++j) {
        dot(cr, f.px(o.x[j]), f.py(o.y[j]), kPointRadius * unit);
        if (flagged) {
          setColour(cr, kFlaggedGrey);
          cairo_set_line_width(cr, 0.4 * unit);
          cairo_stroke(cr);
        } else {
          setColour(cr, colourOf(i), 0.75);
          cairo_fill(cr);
        }
      }
    }
  }
  cairo_restore(cr);
}

// The fitted log-normal curve across the panel, solid.
void logNormalCurve(cairo_t* cr, const Frame& f, const PlotOrders& orders, double unit) {
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 0.8 * unit);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int s = 0; s <= 200; ++s) {
    const double q = f.x.lo + (f.x.hi - f.x.lo) * s / 200;
    const double px = f.px(q), py = f.py(logNormalZeta(orders, q));
    if (s == 0) {
      cairo_move_to(cr, px, py);
    } else {
      cairo_line_to(cr, px, py);
    }
  }
  cairo_stroke(cr);
}

// The monofractal line, each reference in the dashes after its own, the
// log-normal curve, each order's interval with its caps and its marker.
void drawExponents(cairo_t* cr, const PlotPage& page, const OrdersLayout& l) {
  const PlotOrders& orders = page.orders;
  const Frame& f = l.frame.second.frame;
  const double unit = l.frame.page.unit;
  clipTo(cr, f);
  gridLines(cr, unit, l.frame.second);
  dashedLine(cr, 0, 0.8, unit, f.px(f.x.lo), f.py(orders.hurst * f.x.lo), f.px(f.x.hi),
             f.py(orders.hurst * f.x.hi));
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const ReferenceSlope& r = page.references[i];
    dashedLine(cr, i + 1, 0.7, unit, f.px(f.x.lo), f.py(referenceZeta(r, f.x.lo)), f.px(f.x.hi),
               f.py(referenceZeta(r, f.x.hi)));
  }
  if (hasLogNormal(orders)) logNormalCurve(cr, f, orders, unit);
  const double cap = 0.25 * l.frame.page.font;
  for (std::size_t i = 0; i < orders.curves.size(); ++i) {
    const PlotOrder& o = orders.curves[i];
    if (!std::isfinite(o.ciLow) || !std::isfinite(o.ciHigh)) continue;
    setColour(cr, orderLineColour(o, i));
    cairo_set_line_width(cr, 0.7 * unit);
    const double x = f.px(o.q);
    line(cr, x, f.py(o.ciLow), x, f.py(o.ciHigh));
    line(cr, x - cap / 2, f.py(o.ciLow), x + cap / 2, f.py(o.ciLow));
    line(cr, x - cap / 2, f.py(o.ciHigh), x + cap / 2, f.py(o.ciHigh));
  }
  for (std::size_t i = 0; i < orders.curves.size(); ++i) {
    const PlotOrder& o = orders.curves[i];
    orderMarker(cr, f.px(o.q), f.py(o.zeta), 1.7 * unit, o, i, unit);
  }
  cairo_restore(cr);
}

void drawOrderLabels(Canvas& c, const PlotPage& page, const OrdersLayout& l) {
  c.setSize(l.frame.page.small);
  for (const OrderLabel& label : l.labels) {
    const PlotOrder& o = page.orders.curves[label.order];
    setColour(c.cr(), orderLineColour(o, label.order));
    const PlotBox ink = c.box(label.text, 0, 0, 0);
    c.text(TextKind::kOrderLabel, label.text, label.box.left, label.box.top - ink.top, 0.0);
  }
}

// The key: each row led by a sample of what it names, the interval's like
// the first unflagged order with one.
void drawKey(Canvas& c, const PlotPage& page, const OrdersLayout& l) {
  const PlotOrders& orders = page.orders;
  if (l.keyRows.empty()) return;
  cairo_t* cr = c.cr();
  const PageRows& p = l.frame.page;
  const double unit = p.unit;
  const double sampleLeft = l.key.box.left + l.key.pad, sampleWidth = 1.2 * p.font;
  const double middle = sampleLeft + sampleWidth / 2;
  std::size_t first = 0;
  while (first + 1 < orders.curves.size() &&
         (orders.curves[first].momentMayBeInfinite || !std::isfinite(orders.curves[first].ciLow)))
    ++first;
  PlotOrder flagged;
  flagged.momentMayBeInfinite = true;
  std::vector<std::string> texts;
  for (const KeyRow& r : l.keyRows)
    texts.push_back(r.text);
  drawRowBox(c, l.key, p, texts, [&](std::size_t row, double y) {
    const KeyRow& r = l.keyRows[row];
    switch (r.sample) {
      case KeySample::kInterval: {
        const double half = 0.45 * p.smallLine.height();
        const PlotOrder& o = orders.curves[first];
        setColour(cr, orderLineColour(o, first));
        cairo_set_line_width(cr, 0.7 * unit);
        line(cr, middle, y - half, middle, y + half);
        orderMarker(cr, middle, y, 1.7 * unit, o, first, unit);
        break;
      }
      case KeySample::kMonofractal:
        dashedLine(cr, 0, 0.8, unit, sampleLeft, y, sampleLeft + sampleWidth, y);
        break;
      case KeySample::kReference:
        dashedLine(cr, r.reference + 1, 0.7, unit, sampleLeft, y, sampleLeft + sampleWidth, y);
        break;
      case KeySample::kLogNormal:
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, 0.8 * unit);
        line(cr, sampleLeft, y, sampleLeft + sampleWidth, y);
        break;
      case KeySample::kFlagged:
        orderMarker(cr, middle, y, 1.7 * unit, flagged, 0, unit);
        break;
    }
  });
}

void drawOrdersFigure(Canvas& c, const PlotPage& page, const PlotStyle& style,
                      PlotDrawing& record) {
  const OrdersLayout l = layOutOrders(page, style, c);
  record.curves = placed(l.frame.first.frame);
  record.exponents = placed(l.frame.second.frame);
  if (!l.keyRows.empty()) record.legend = l.key.box;
  drawCurves(c.cr(), page, l);
  drawExponents(c.cr(), page, l);
  drawAxes(c, l.frame);
  drawOrderLabels(c, page, l);
  drawKey(c, page, l);
}

}  // namespace

void draw(cairo_t* cr, const PlotPage& page, const PlotStyle& style, PlotDrawing& record) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Unhinted, so that text measures the same on every surface and at every
  // resolution, and the layout with it.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  Canvas c(cr, record);
  record.width = style.width;
  record.height = style.height;
  if (page.orders.curves.empty()) {
    drawSecondOrderFigure(c, page, style, record);
  } else {
    drawOrdersFigure(c, page, style, record);
  }
}

}  // namespace lagsf::lagfit::plotting
