// The layout of the second-order figure (see the header). In turn: the rows
// of numbers above and below the panels, the two panels in what is left
// (three fifths for the upper one), their data ranges and ticks, the margin
// the vertical axes' numbers and titles need, the panels' titles, then the
// legend and the reference labels, the legend giving up rows until every
// label has a place.
#include "tools/lagfit/plot_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace lagsf::lagfit::plotting {
namespace {

// The part of the reference line of `slope` through `a` inside the frame,
// as the ln k at its two ends; false when it misses the frame.
bool visiblePart(const Frame& f, const Anchor& a, double slope, double& from, double& to) {
  from = f.x.lo;
  to = f.x.hi;
  if (slope != 0.0) {
    double xa = a.x0 + (f.y.lo - a.y0) / slope;
    double xb = a.x0 + (f.y.hi - a.y0) / slope;
    if (xa > xb) std::swap(xa, xb);
    from = std::max(from, xa);
    to = std::min(to, xb);
  } else if (a.y0 < f.y.lo || a.y0 > f.y.hi) {
    return false;
  }
  return from < to;
}

// What a box in the upper panel would hide: each point it covers counts
// five, each of the 200 samples across the panel of a fitted or reference
// line one, so that the legend takes the corner emptiest of data (a corner
// crossed by a line but free of points beats one on the points).
int hidden(const PlotPage& page, const Frame& f, const PlotBox& b) {
  int n = 0;
  const double step = (f.x.hi - f.x.lo) / 200;
  for (const PlotTable& t : page.tables) {
    for (std::size_t j = 0; j < t.x.size(); ++j)
      n += 5 * holds(b, f.px(t.x[j]), f.py(t.y[j]));
    for (double x = t.firstX(); x <= t.lastX(); x += step)
      n += holds(b, f.px(x), f.py(t.intercept + t.slope * x));
    if (t.leastSquares) {
      const PlotLine& ls = *t.leastSquares;
      for (double x = ls.firstX; x <= ls.lastX; x += step)
        n += holds(b, f.px(x), f.py(ls.intercept + ls.slope * x));
    }
  }
  const Anchor a = referenceAnchor(page);
  for (const ReferenceSlope& r : page.references) {
    for (double x = f.x.lo; x <= f.x.hi; x += (f.x.hi - f.x.lo) / 200) {
      const double y = a.y0 + r.value * (x - a.x0);
      if (y >= f.y.lo && y <= f.y.hi) n += holds(b, f.px(x), f.py(y));
    }
  }
  return n;
}

// One row per table, its name and the summary of its fit, or two rows when
// that is too wide for `room` and `rowsThatFit` holds them, or else one row
// each: the name with the whole summary, else with the slope alone, else
// the name shortened before the slope, but to no fewer than six of its
// characters and the ellipsis; else the name alone. The canvas is at the
// legend's size.
std::vector<LegendRow> tableRows(const PlotPage& page, const Canvas& c, double room,
                                 std::size_t rowsThatFit);

// The rows of tableRows, and after each table's the row of its
// least-squares line when it has one.
std::vector<LegendRow> legendRows(const PlotPage& page, const Canvas& c, double room,
                                  std::size_t rowsThatFit) {
  const std::vector<LegendRow> rows = tableRows(page, c, room, rowsThatFit);
  std::vector<LegendRow> out;
  int table = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out.push_back(rows[i]);
    if (rows[i].table >= 0) table = rows[i].table;
    const bool last = i + 1 == rows.size() || rows[i + 1].table >= 0;
    if (!last || table < 0) continue;
    const PlotTable& t = page.tables[static_cast<std::size_t>(table)];
    if (t.leastSquares && !t.leastSquaresText.empty())
      out.push_back(
          {c.fitted(drawable(t.leastSquaresText), room), table, LegendRow::Sample::kLeastSquares});
  }
  return out;
}

std::vector<LegendRow> tableRows(const PlotPage& page, const Canvas& c, double room,
                                 std::size_t rowsThatFit) {
  std::vector<LegendRow> rows;
  bool oneRowEach = true;
  for (const PlotTable& t : page.tables)
    oneRowEach = oneRowEach && c.width(drawable(t.name + "  " + t.summary)) <= room;
  if (oneRowEach) {
    for (std::size_t i = 0; i < page.tables.size(); ++i)
      rows.push_back(
          {drawable(page.tables[i].name + "  " + page.tables[i].summary), static_cast<int>(i)});
  } else if (2 * page.tables.size() <= rowsThatFit) {
    for (std::size_t i = 0; i < page.tables.size(); ++i) {
      rows.push_back({c.fitted(drawable(page.tables[i].name), room), static_cast<int>(i)});
      rows.push_back(
          {c.fitted(drawable(page.tables[i].summary), room), -1, LegendRow::Sample::kNone});
    }
  } else {
    for (std::size_t i = 0; i < page.tables.size(); ++i) {
      const PlotTable& t = page.tables[i];
      const std::string name = drawable(t.name);
      const std::string slope = "  " + drawable(t.slopeText);
      std::string row = name + "  " + drawable(t.summary);
      if (c.width(row) > room) row = name + slope;
      if (c.width(row) > room) {
        row = c.fitted(name, room, slope);
        const std::size_t kept = characters(row).size() - characters(slope).size();
        if (kept < std::min<std::size_t>(7, characters(name).size())) row = c.fitted(name, room);
      }
      rows.push_back({row, static_cast<int>(i)});
    }
  }
  return rows;
}

// The legend: its rows (see legendRows), as many as the upper panel holds
// and at most `maxRows`, the last of them saying how many tables are not
// named when they do not all fit; in the corner of the upper panel where it
// hides the fewest points and lines. `shape` gives the box's padding, sample
// and row height.
Legend layOutLegend(const PlotPage& page, const Layout& l, Canvas& c, const RowBox& shape,
                    std::size_t maxRows) {
  Legend legend;
  if (page.tables.empty()) return legend;
  const PageRows& p = l.frame.page;
  const Frame& f = l.frame.first.frame;
  c.setSize(p.small);
  const double inset = 0.3 * p.font;
  const double room = f.width - 2 * inset - 2 * shape.pad - shape.sample;
  // At most a little over half the panel, so that the points and the
  // reference labels keep room beside it.
  const std::size_t rowsThatFit = std::min(maxRows, rowsInside(f, inset, shape, p.smallLine));
  if (rowsThatFit == 0 || room <= 0) return legend;

  std::vector<LegendRow> rows = legendRows(page, c, room, rowsThatFit);
  if (rows.size() > rowsThatFit) {
    rows.resize(rowsThatFit - 1);
    std::size_t named = 0;
    for (const LegendRow& r : rows)
      named += r.table >= 0 && r.sample == LegendRow::Sample::kLine;
    // A table's extra rows go with it: none is left without its table's row.
    while (!rows.empty() && rows.back().sample != LegendRow::Sample::kLine &&
           rows.back().sample != LegendRow::Sample::kNone)
      rows.pop_back();
    if (page.tables.size() > named)
      rows.push_back({c.fitted("and " + std::to_string(page.tables.size() - named) + " more", room),
                      -1, LegendRow::Sample::kNone});
  }
  double widest = 0.0;
  for (const LegendRow& r : rows)
    widest = std::max(widest, c.width(r.text));
  legend.box = shape;
  legend.box.box = leastHidingCorner(
      f, inset, shape.width(widest), shape.height(rows.size(), p.smallLine),
      {Corner::kTopLeft, Corner::kTopRight, Corner::kBottomRight, Corner::kBottomLeft},
      [&](const PlotBox& b) { return hidden(page, f, b); });
  legend.rows = rows;
  return legend;
}

// The warnings' marks: a row for each mark of each table (after the
// table's name when there are several), as many as fit, in the corner of
// the upper panel clear of the legend where they hide the fewest points and
// lines.
Legend layOutMarks(const PlotPage& page, const Layout& l, Canvas& c, const RowBox& shape) {
  Legend marks;
  const PageRows& p = l.frame.page;
  const Frame& f = l.frame.first.frame;
  c.setSize(p.small);
  const double inset = 0.3 * p.font;
  const double room = f.width - 2 * inset - 2 * shape.pad - shape.sample;
  const std::size_t rowsThatFit = rowsInside(f, inset, shape, p.smallLine);
  if (room <= 0) return marks;
  for (std::size_t i = 0; i < page.tables.size(); ++i)
    for (const std::string& m : page.tables[i].marks)
      if (marks.rows.size() < rowsThatFit)
        marks.rows.push_back(
            {c.fitted(drawable(page.tables.size() > 1 ? page.tables[i].name + ": " + m : m), room),
             static_cast<int>(i), LegendRow::Sample::kMark});
  if (marks.rows.empty()) return marks;
  double widest = 0.0;
  for (const LegendRow& r : marks.rows)
    widest = std::max(widest, c.width(r.text));
  marks.box = shape;
  const bool legend = !l.legend.rows.empty();
  const PlotBox taken = grown(l.legend.box.box, 0.2 * p.font);
  marks.box.box = leastHidingCorner(
      f, inset, shape.width(widest), shape.height(marks.rows.size(), p.smallLine),
      {Corner::kTopLeft, Corner::kTopRight, Corner::kBottomRight, Corner::kBottomLeft},
      [&](const PlotBox& b) {
        return hidden(page, f, b) + (legend && overlaps(b, taken) ? 1000000 : 0);
      });
  return marks;
}

// What a label of reference `i` in box `b` costs on top of `cost` (its
// distance from the line's far end): a box already taken (the legend, the
// labels placed) a million, another line crossing it (or passing within
// `gap`) a thousand, and each point it would hide three.
double labelCost(double cost, const PlotPage& page, const Frame& f, const Anchor& a, std::size_t i,
                 const PlotBox& b, const std::vector<PlotBox>& taken, double gap,
                 double pointRadius) {
  for (const PlotBox& t : taken)
    if (overlaps(b, t)) cost += 1e6;
  // Other lines keep a gap's distance from the label, so that it is not
  // read as theirs.
  const PlotBox near = grown(b, gap);
  for (std::size_t j = 0; j < page.references.size(); ++j) {
    if (j == i) continue;
    const double v = page.references[j].value;
    if (crosses(near, f.px(f.x.lo), f.py(a.y0 + v * (f.x.lo - a.x0)), f.px(f.x.hi),
                f.py(a.y0 + v * (f.x.hi - a.x0))))
      cost += 1e3;
  }
  for (const PlotTable& t : page.tables) {
    if (crosses(near, f.px(t.firstX()), f.py(t.intercept + t.slope * t.firstX()), f.px(t.lastX()),
                f.py(t.intercept + t.slope * t.lastX())))
      cost += 1e3;
    if (t.leastSquares &&
        crosses(near, f.px(t.leastSquares->firstX),
                f.py(t.leastSquares->intercept + t.leastSquares->slope * t.leastSquares->firstX),
                f.px(t.leastSquares->lastX),
                f.py(t.leastSquares->intercept + t.leastSquares->slope * t.leastSquares->lastX)))
      cost += 1e3;
    for (std::size_t j = 0; j < t.x.size(); ++j)
      cost += 3 * holds(grown(b, pointRadius + gap), f.px(t.x[j]), f.py(t.y[j]));
  }
  return cost;
}

// The place of reference `i`'s label, its ink `w` x `h`, along the part of
// its line from `from` to `to`: on the side of the line away from it, at
// the point nearest the line's far end where it costs least (labelCost);
// not shown when it found no place clear of the boxes taken.
ReferenceLabel placeReferenceLabel(const PlotPage& page, const Layout& l, std::size_t i,
                                   ReferenceLabel label, double w, double h, double from, double to,
                                   const std::vector<PlotBox>& taken) {
  const Frame& f = l.frame.first.frame;
  const Anchor a = referenceAnchor(page);
  const PlotBox within = grown(f.box(), -0.2 * l.frame.page.font);
  const double gap = 0.25 * l.frame.page.font;
  const double pointRadius = kPointRadius * l.frame.page.unit;
  const double slope = page.references[i].value;
  double bestCost = INFINITY;
  constexpr int kSteps = 160;
  for (int s = 0; s <= kSteps; ++s) {
    const double x = to - (to - from) * s / kSteps;
    const double px = f.px(x), py = f.py(a.y0 + slope * (x - a.x0));
    // A line rising to the right leaves the space below-right and
    // above-left of each of its points free; a falling one above-right and
    // below-left.
    const bool rising = slope > 0;
    const PlotBox sides[] = {
        rising ? PlotBox{px + gap, py + gap, px + gap + w, py + gap + h}
               : PlotBox{px + gap, py - gap - h, px + gap + w, py - gap},
        rising ? PlotBox{px - gap - w, py - gap - h, px - gap, py - gap}
               : PlotBox{px - gap - w, py + gap, px - gap, py + gap + h},
    };
    for (const PlotBox& b : sides) {
      if (!inside(b, within)) continue;
      const double cost =
          labelCost(0.02 * (f.px(to) - px), page, f, a, i, b, taken, gap, pointRadius);
      if (cost < bestCost) {
        bestCost = cost;
        label.box = b;
        label.shown = true;
      }
    }
  }
  if (bestCost >= 1e6) label.shown = false;
  return label;
}

// Each reference line's label, "slope 2/3", beside its line inside the
// frame (see placeReferenceLabel), clear of the legend and of the labels
// placed before it.
//
// Returns false when a label found no place clear of the legend and the
// other labels; such a label is not shown.
bool layOutReferenceLabels(const PlotPage& page, Layout& l, Canvas& c) {
  l.referenceLabels.clear();
  if (page.tables.empty()) return true;
  bool clear = true;
  const double font = l.frame.page.font;
  c.setSize(l.frame.page.small);
  const Frame& f = l.frame.first.frame;
  const Anchor a = referenceAnchor(page);
  std::vector<PlotBox> taken;
  if (!l.legend.rows.empty()) taken.push_back(grown(l.legend.box.box, 0.2 * font));
  if (!l.marks.rows.empty()) taken.push_back(grown(l.marks.box.box, 0.2 * font));
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const ReferenceSlope& r = page.references[i];
    ReferenceLabel label{"slope " + drawable(r.label), {}, false};
    double from = 0, to = 0;
    if (!visiblePart(f, a, r.value, from, to)) {
      l.referenceLabels.push_back(label);
      continue;
    }
    const PlotBox ink = c.box(label.text, 0, 0, 0);
    label = placeReferenceLabel(page, l, i, label, ink.right - ink.left, ink.bottom - ink.top, from,
                                to, taken);
    if (!label.shown) clear = false;
    if (label.shown) taken.push_back(grown(label.box, 0.2 * font));
    l.referenceLabels.push_back(label);
  }
  return clear;
}

// The two panels between the rows of numbers: the upper three fifths of
// the height they share, half a font size between them.
void stackPanels(const PageRows& p, Frame& upper, Frame& lower) {
  const double gap = 0.5 * p.font;
  const double both = p.bottom - p.top - gap;
  upper.top = p.top;
  upper.height = 0.6 * both;
  lower.top = p.top + upper.height + gap;
  lower.height = both - upper.height;
}

// The panels' data ranges: ln k from 0 over every table's lags; the
// points, fitted and reference lines above (upperRange); below, the middle
// 96 % of the local slopes of the lags fitted (they scatter widely at the
// smallest lags, and the curve outside the fit range would flatten the
// part that was fitted), the fitted slopes and the references.
void setRanges(const PlotPage& page, Frame& upper, Frame& lower) {
  upper.x.add(0.0);
  for (const PlotTable& t : page.tables)
    for (double v : t.x)
      upper.x.add(v);
  upper.y = upperRange(page);
  upper.x.pad(0.03);
  upper.y.pad(0.06);
  lower.x = upper.x;
  std::vector<double> all;
  for (const PlotTable& t : page.tables) {
    const double from = std::min(t.fitFirstX, t.firstX()), to = std::max(t.fitLastX, t.lastX());
    for (std::size_t j = 0; j < t.localSlope.size(); ++j)
      if (std::isfinite(t.localSlope[j]) && t.localX[j] >= from - 1e-9 && t.localX[j] <= to + 1e-9)
        all.push_back(t.localSlope[j]);
  }
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    lower.y.add(all[all.size() * 2 / 100]);
    lower.y.add(all[std::min(all.size() - 1, all.size() * 98 / 100)]);
  }
  for (const PlotTable& t : page.tables) {
    lower.y.add(t.slope);
    if (t.leastSquares) lower.y.add(t.leastSquares->slope);
  }
  for (const ReferenceSlope& r : page.references)
    lower.y.add(r.value);
  lower.y.pad(0.1);
}

// The stretches of the local-slope curve (between its points) and the
// fitted slopes' lines a box in the lower panel would cross.
int hiddenSlopes(const PlotPage& page, const Frame& f, const PlotBox& b) {
  int n = 0;
  for (const PlotTable& t : page.tables) {
    n += 10 * crosses(b, f.px(t.firstX()), f.py(t.slope), f.px(t.lastX()), f.py(t.slope));
    if (t.leastSquares)
      n += 10 * crosses(b, f.px(t.leastSquares->firstX), f.py(t.leastSquares->slope),
                        f.px(t.leastSquares->lastX), f.py(t.leastSquares->slope));
    for (std::size_t j = 0; j + 1 < t.localX.size(); ++j) {
      if (!std::isfinite(t.localSlope[j]) || !std::isfinite(t.localSlope[j + 1])) continue;
      n += crosses(b, f.px(t.localX[j]), f.py(t.localSlope[j]), f.px(t.localX[j + 1]),
                   f.py(t.localSlope[j + 1]));
    }
  }
  return n;
}

// Each reference line's label in the local-slope panel: beside its
// horizontal line, above it or below it, at the place nearest the right
// end where it crosses the fewest stretches of the local-slope curve and
// none of the labels placed before it; not shown where it finds no room.
void layOutLowerReferenceLabels(const PlotPage& page, Layout& l, Canvas& c) {
  l.lowerReferenceLabels.clear();
  if (page.tables.empty()) return;
  const Frame& f = l.frame.second.frame;
  const double font = l.frame.page.font;
  const double gap = 0.2 * font;
  const PlotBox within = grown(f.box(), -0.2 * font);
  c.setSize(l.frame.page.small);
  std::vector<PlotBox> taken;
  for (const ReferenceSlope& r : page.references) {
    ReferenceLabel label{"slope " + drawable(r.label), {}, false};
    const PlotBox ink = c.box(label.text, 0, 0, 0);
    const double w = ink.right - ink.left, h = ink.bottom - ink.top;
    const double y = f.py(r.value);
    int fewest = INT32_MAX;
    constexpr int kSteps = 60;
    for (int step = 0; step <= kSteps; ++step) {
      const double right = within.right - (within.right - within.left - w) * step / kSteps;
      for (const PlotBox& b : {PlotBox{right - w, y - gap - h, right, y - gap},
                               PlotBox{right - w, y + gap, right, y + gap + h}}) {
        if (!inside(b, within)) continue;
        bool clear = true;
        for (const PlotBox& t : taken)
          clear = clear && !overlaps(grown(b, gap), t);
        if (!clear) continue;
        const int crossed = hiddenSlopes(page, f, grown(b, 0.5 * gap));
        if (crossed < fewest) {
          fewest = crossed;
          label.box = b;
          label.shown = true;
        }
      }
      if (fewest == 0) break;
    }
    if (label.shown) taken.push_back(label.box);
    l.lowerReferenceLabels.push_back(label);
  }
}

// The panels across the page and the rows of numbers: the vertical axes'
// numbers and turned titles set the left margin, "lag k" and "ln k" head
// the rows of numbers in it and end before the first number of their row,
// which may reach left of the frame; the margin grows until they fit.
void placeAcross(TwoPanelFrame& fr, const PlotStyle& style, Canvas& c) {
  const PageRows& p = fr.page;
  const double f = p.font;
  const double margin = p.margin;
  fr.first.yTicks = verticalTicks(fr.first.frame, p.smallLine);
  fr.second.yTicks = verticalTicks(fr.second.frame, p.smallLine);
  const double numbers =
      std::max(widestNumber(c, fr.first.yTicks), widestNumber(c, fr.second.yTicks));
  c.setSize(f);
  const double lagTitle = c.width("lag k"), lnTitle = c.width("ln k");
  const double needed =
      std::max(axisColumn(p, numbers, margin), margin + std::max(lagTitle, lnTitle) + p.numberGap);
  fr.first.yTitleCentre = fr.second.yTitleCentre = p.leftTitleCentre;
  c.setSize(p.small);
  const double right = margin + c.width("1000") / 2;
  Frame& upper = fr.first.frame;
  Frame& lower = fr.second.frame;
  growLeftMargin(fr, needed, style.width, [&](double left) {
    upper.left = lower.left = left;
    upper.width = lower.width = style.width - left - right;
    fr.first.yNumbersRight = fr.second.yNumbersRight = left - p.numberGap;
    fr.second.xTicks = horizontalTicks(lower, c, p.footBaseline, margin, style.width - margin, f);
    fr.first.xTicks = fr.second.xTicks;
    fr.lagTicks = lagTicks(upper, c, p.lagBaseline, style.width, margin, f);
    const double fallback = fr.first.yNumbersRight;
    fr.rowTitles = {
        {"lag k", lagTitle, titleRight(c, lower, fr.lagTicks, p.lagBaseline, fallback, f),
         p.lagBaseline},
        {"ln k", lnTitle, titleRight(c, lower, fr.second.xTicks, p.footBaseline, fallback, f),
         p.footBaseline},
    };
  });
  fr.second.xNumbered = true;
  fr.second.xBaseline = p.footBaseline;
}

// The panels' vertical titles: a panel too short for its title takes a
// shorter form of it: ln(S(k) / (N - k)), ln(S(k)/(N-k)), ln(S/(N-k)).
void setTitles(const PlotPage& page, TwoPanelFrame& fr, Canvas& c) {
  c.setSize(fr.page.font);
  std::vector<std::string> titles = {page.yLabel};
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{" / ", "/"}, {" - ", "-"}, {"(k)", ""}}) {
    std::string t = titles.back();
    for (std::size_t at; (at = t.find(from)) != std::string::npos;)
      t.replace(at, from.size(), to);
    if (t != titles.back()) titles.push_back(t);
  }
  fr.first.yTitle = fittingTitle(c, titles, fr.first.frame.height);
  fr.second.yTitle = fittingTitle(c, {"local slope", "slope"}, fr.second.frame.height);
}

}  // namespace

Anchor referenceAnchor(const PlotPage& page) {
  if (page.tables.empty()) return {};
  const PlotTable& t = page.tables.front();
  const double x0 = (t.firstX() + t.lastX()) / 2;
  return {x0, t.intercept + t.slope * x0};
}

Range upperRange(const PlotPage& page) {
  Range y;
  for (const PlotTable& t : page.tables) {
    for (double v : t.y)
      y.add(v);
    y.add(t.intercept + t.slope * t.firstX());
    y.add(t.intercept + t.slope * t.lastX());
    if (t.leastSquares) {
      y.add(t.leastSquares->intercept + t.leastSquares->slope * t.leastSquares->firstX);
      y.add(t.leastSquares->intercept + t.leastSquares->slope * t.leastSquares->lastX);
    }
  }
  if (!page.tables.empty()) {
    const Anchor a = referenceAnchor(page);
    const PlotTable& t = page.tables.front();
    for (const ReferenceSlope& r : page.references) {
      y.add(a.y0 + r.value * (t.fitFirstX - a.x0));
      y.add(a.y0 + r.value * (t.fitLastX - a.x0));
    }
  }
  return y;
}

Layout layOut(const PlotPage& page, const PlotStyle& style, Canvas& c) {
  Layout l;
  TwoPanelFrame& fr = l.frame;
  fr.page = pageRows(style, c);
  stackPanels(fr.page, fr.first.frame, fr.second.frame);
  setRanges(page, fr.first.frame, fr.second.frame);
  placeAcross(fr, style, c);
  setTitles(page, fr, c);

  const double f = fr.page.font;
  RowBox shape;
  shape.pad = 0.35 * f;
  shape.sample = 1.5 * f + 0.35 * f;  // the line sample and the space after it
  shape.rowHeight = fr.page.smallLine.height() + 0.25 * f;
  // The legend gives up rows (down to two: a table and how many more, or
  // one for a single table) until every reference label has a place of its
  // own.
  const std::size_t fewest = std::min<std::size_t>(2, page.tables.size());
  for (std::size_t rows = SIZE_MAX;;) {
    l.legend = layOutLegend(page, l, c, shape, rows);
    l.marks = layOutMarks(page, l, c, shape);
    if (layOutReferenceLabels(page, l, c) || l.legend.rows.size() <= fewest) break;
    rows = l.legend.rows.size() - 1;
  }
  layOutLowerReferenceLabels(page, l, c);
  return l;
}

}  // namespace lagsf::lagfit::plotting
