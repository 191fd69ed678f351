// The layout of the figure of every order (see the header). In turn: the
// data ranges, the names at the curves' ends, the key's rows as wanted; then
// for side by side, and failing that one above the other, the panels down
// the page (with the key below or a band for it inside), their ticks and the
// margin across; then the panels' titles, the names and the key.
#include "tools/lagfit/plot_orders_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lagsf::lagfit::plotting {
namespace {

// An order as the labels show it: 2, 2.5, 0.25.
std::string orderText(double q) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", q);
  return buf;
}

std::string fixed(double v, int places) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// How much of the exponents' panel a box would hide: the markers, the
// intervals, and points along the lines and the curve.
int hiddenInExponents(const PlotPage& page, const Frame& f, const PlotBox& b) {
  const PlotOrders& orders = page.orders;
  int n = 0;
  for (const PlotOrder& o : orders.curves) {
    // A marker or an interval hidden costs more than a stretch of line.
    n += 50 * holds(b, f.px(o.q), f.py(o.zeta));
    if (std::isfinite(o.ciLow)) {
      n += 10 * (holds(b, f.px(o.q), f.py(o.ciLow)) + holds(b, f.px(o.q), f.py(o.ciHigh)));
      n += 20 * crosses(b, f.px(o.q), f.py(o.ciLow), f.px(o.q), f.py(o.ciHigh));
    }
  }
  for (int s = 0; s <= 100; ++s) {
    const double q = f.x.lo + (f.x.hi - f.x.lo) * s / 100;
    const double mono = orders.hurst * q;
    if (mono >= f.y.lo && mono <= f.y.hi) n += holds(b, f.px(q), f.py(mono));
    for (const ReferenceSlope& r : page.references) {
      const double v = referenceZeta(r, q);
      if (v >= f.y.lo && v <= f.y.hi) n += holds(b, f.px(q), f.py(v));
    }
    if (!hasLogNormal(orders)) continue;
    const double curve = logNormalZeta(orders, q);
    if (curve >= f.y.lo && curve <= f.y.hi) n += holds(b, f.px(q), f.py(curve));
  }
  return n;
}

// A row the key would have: its wordings, the longest first.
struct KeyWanted {
  std::vector<std::string> wordings;  // the longest first
  KeySample sample;
  int priority;  // the lowest is given up first when rows are short
  std::size_t reference = 0;
};

// The key of the exponents' panel: a row for the intervals when there are
// any, the monofractal line, each reference, the log-normal curve when
// there is one and the flagged orders when there are any.
std::vector<KeyWanted> keyWanted(const PlotPage& page) {
  const PlotOrders& orders = page.orders;
  std::vector<KeyWanted> wanted;
  bool intervals = false, flagged = false;
  for (const PlotOrder& o : orders.curves) {
    intervals = intervals || std::isfinite(o.ciLow);
    flagged = flagged || o.momentMayBeInfinite;
  }
  const std::string h = fixed(orders.hurst, 3);
  if (intervals)
    wanted.push_back(
        {{"\u03b6(q), 95 % interval", "95 % interval", "95 %"}, KeySample::kInterval, 0});
  wanted.push_back(
      {{"q H, H = \u03b6(2)/2 = " + h, "q H, H = " + h, "q H"}, KeySample::kMonofractal, 3});
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const std::string r = drawable(page.references[i].label);
    wanted.push_back(
        {{"monofractal, \u03b6(2) = " + r, "\u03b6(2) = " + r}, KeySample::kReference, 2, i});
  }
  if (hasLogNormal(orders)) {
    const std::string lambda = fixed(orders.lambda2, 3);
    wanted.push_back({{"log-normal, \u03bb\u00b2 = " + lambda, "\u03bb\u00b2 = " + lambda},
                      KeySample::kLogNormal,
                      1});
  }
  if (flagged)
    wanted.push_back({{"moment may be infinite", "moment may be \u221e", "may be \u221e"},
                      KeySample::kFlagged,
                      4});
  return wanted;
}

// The key's rows for text `room` wide, at most `maxRows` of them (the
// intervals' row given up first, then the curve's, then the references'),
// each in the longest wording that fits, cut in its middle when none does;
// and the box's width (0 without rows).
double layOutKeyRows(const PlotPage& page, OrdersLayout& l, Canvas& c, double room,
                     std::size_t maxRows) {
  c.setSize(l.frame.page.small);
  l.keyRows.clear();
  if (room <= 0 || maxRows == 0) return 0.0;
  std::vector<KeyWanted> wanted = keyWanted(page);
  while (wanted.size() > maxRows) {
    wanted.erase(std::min_element(
        wanted.begin(), wanted.end(),
        [](const KeyWanted& a, const KeyWanted& b) { return a.priority < b.priority; }));
  }
  for (const KeyWanted& w : wanted) {
    std::string text;
    for (const std::string& t : w.wordings) {
      if (c.width(t) <= room) {
        text = t;
        break;
      }
    }
    if (text.empty()) text = c.fitted(w.wordings.back(), room);
    if (!text.empty()) l.keyRows.push_back({text, w.sample, w.reference});
  }
  double widest = 0.0;
  for (const KeyRow& r : l.keyRows)
    widest = std::max(widest, c.width(r.text));
  return l.key.width(widest);
}

// The key inside the exponents' panel, no taller than a little over half of
// it, in the corner where it hides the fewest marks.
void layOutKeyInside(const PlotPage& page, OrdersLayout& l, Canvas& c) {
  const Frame& f = l.frame.second.frame;
  const double inset = 0.3 * l.frame.page.font;
  const double room = f.width - 2 * inset - 2 * l.key.pad - l.key.sample;
  const std::size_t rows = rowsInside(f, inset, l.key, l.frame.page.smallLine);
  const double w = layOutKeyRows(page, l, c, room, rows);
  if (l.keyRows.empty()) return;
  l.key.box = leastHidingCorner(
      f, inset, w, l.key.height(l.keyRows.size(), l.frame.page.smallLine),
      {Corner::kTopLeft, Corner::kBottomRight, Corner::kTopRight, Corner::kBottomLeft},
      [&](const PlotBox& b) { return hiddenInExponents(page, f, b); });
}

// The labels of the orders named every `every`th (the last always among
// them) beside the ends of their fitted lines, in the column from
// `columnLeft`: top to bottom on the page, pushed down past each other,
// then up from the frame's bottom; false when they do not fit the frame's
// height.
bool placeOrderLabels(const PlotPage& page, const OrdersLayout& l, const Canvas& c,
                      const std::vector<std::string>& texts, double columnLeft, std::size_t every,
                      std::vector<OrderLabel>& labels) {
  const PlotOrders& orders = page.orders;
  const Frame& f = l.frame.first.frame;
  const std::size_t n = orders.curves.size();
  const double spacing = 0.15 * l.frame.page.font;
  labels.clear();
  std::vector<double> centre;
  for (std::size_t i = 0; i < n; ++i) {
    if ((n - 1 - i) % every != 0) continue;
    OrderLabel label{texts[i], i, c.box(texts[i], columnLeft, 0, 0)};
    const double h = label.box.bottom - label.box.top;
    const double y = f.py(fittedEnd(orders.curves[i], orders.fitLastX));
    centre.push_back(std::clamp(y, f.top + h / 2, f.bottom() - h / 2));
    labels.push_back(label);
  }
  std::vector<std::size_t> by(labels.size());
  for (std::size_t i = 0; i < by.size(); ++i)
    by[i] = i;
  std::sort(by.begin(), by.end(), [&](std::size_t a, std::size_t b) {
    return centre[a] < centre[b] || (centre[a] == centre[b] && a > b);
  });
  const auto heightOf = [&](std::size_t i) { return labels[i].box.bottom - labels[i].box.top; };
  for (std::size_t j = 1; j < by.size(); ++j) {
    const std::size_t a = by[j - 1], b = by[j];
    centre[b] = std::max(centre[b], centre[a] + (heightOf(a) + heightOf(b)) / 2 + spacing);
  }
  for (std::size_t j = by.size(); j-- > 0;) {
    const std::size_t b = by[j];
    const double limit = j + 1 < by.size()
                             ? centre[by[j + 1]] - (heightOf(by[j + 1]) + heightOf(b)) / 2 - spacing
                             : f.bottom() - heightOf(b) / 2;
    centre[b] = std::min(centre[b], limit);
  }
  if (!by.empty() && centre[by.front()] - heightOf(by.front()) / 2 < f.top - 1e-9) return false;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const double h = heightOf(i);
    labels[i].box.top = centre[i] - h / 2;
    labels[i].box.bottom = centre[i] + h / 2;
  }
  return true;
}

// Each curve's name beside the end of its fitted line, in the column right
// of the curves' panel: moved apart where the ends lie closer than a line of
// text, and, when the column cannot hold them all, only every second (third,
// ...) order named, the last always among them.
void layOutOrderLabels(const PlotPage& page, OrdersLayout& l, Canvas& c,
                       const std::vector<std::string>& texts, double columnLeft) {
  c.setSize(l.frame.page.small);
  std::vector<OrderLabel> labels;
  for (std::size_t every = 1; every <= page.orders.curves.size(); ++every) {
    if (!placeOrderLabels(page, l, c, texts, columnLeft, every, labels)) continue;
    l.labels = labels;
    return;
  }
  l.labels.clear();
}

// The panels' data ranges: the curves over the fit range and every lag with
// its points and fitted ends; the exponents from q = 0, with the intervals,
// the monofractal line, the references and the log-normal curve up to the
// largest order.
void setOrderRanges(const PlotPage& page, Frame& curves, Frame& exponents) {
  const PlotOrders& orders = page.orders;
  curves.x.add(orders.fitFirstX);
  curves.x.add(orders.fitLastX);
  for (const PlotOrder& o : orders.curves) {
    for (double v : o.x)
      curves.x.add(v);
    for (double v : o.y)
      curves.y.add(v);
    curves.y.add(fittedEnd(o, orders.fitFirstX));
    curves.y.add(fittedEnd(o, orders.fitLastX));
  }
  curves.x.pad(0.03);
  curves.y.pad(0.04);
  double qMax = 0.0;
  exponents.x.add(0.0);
  exponents.y.add(0.0);
  for (const PlotOrder& o : orders.curves) {
    qMax = std::max(qMax, o.q);
    exponents.x.add(o.q);
    exponents.y.add(o.zeta);
    exponents.y.add(o.ciLow);
    exponents.y.add(o.ciHigh);
  }
  exponents.y.add(orders.hurst * qMax);
  for (const ReferenceSlope& r : page.references)
    exponents.y.add(referenceZeta(r, qMax));
  if (hasLogNormal(orders))
    for (int s = 0; s <= 50; ++s)
      exponents.y.add(logNormalZeta(orders, qMax * s / 50));
  exponents.x.pad(0.08);
  exponents.y.pad(0.06);
}

// The widths and places across the page that do not depend on the
// arrangement, and those the side-by-side key needs.
struct Across {
  std::vector<std::string> names;  // the curves' names
  double nameGap = 0.0;            // between a curve's end and its name
  double nameColumn = 0.0;         // the gap and the widest name
  double right = 0.0;              // from the panels' right edge to the page's
  double lagTitle = 0.0, lnTitle = 0.0, qTitle = 0.0;
  double panelGap = 0.0;
  double fullKeyWidth = 0.0;  // the key in its longest wordings
  std::size_t keyRows = 0;    // the rows it wants
  double keyTop = 0.0;        // side by side, under the exponents
  double zetaColumn = 0.0;    // the exponents' axis column and the gap before it
};

// The names at the curves' ends: "q = 3", or the number alone when the
// longer names would take more than a fifth of the page's width.
void nameCurves(const PlotPage& page, const PlotStyle& style, const PageRows& p, Canvas& c,
                Across& a) {
  c.setSize(p.small);
  double widest = 0.0;
  for (const bool named : {true, false}) {
    a.names.clear();
    widest = 0.0;
    for (const PlotOrder& o : page.orders.curves) {
      a.names.push_back((named ? "q = " : "") + orderText(o.q));
      widest = std::max(widest, c.width(a.names.back()));
    }
    if (widest <= 0.2 * style.width) break;
  }
  a.nameGap = 0.25 * p.font;
  a.nameColumn = a.nameGap + widest;
}

// The widths across the page that do not depend on the arrangement: the
// curves' names, the rows' titles, the right margin; and the key's shape,
// its rows and its width in its longest wordings.
Across measureAcross(const PlotPage& page, const PlotStyle& style, OrdersLayout& l, Canvas& c) {
  const PageRows& p = l.frame.page;
  const double f = p.font;
  Across a;
  nameCurves(page, style, p, c, a);
  a.panelGap = 0.5 * f;
  c.setSize(f);
  a.lagTitle = c.width("lag k"), a.lnTitle = c.width("ln k"), a.qTitle = c.width("q");
  c.setSize(p.small);
  a.right = p.margin + c.width("10") / 2;
  l.key.pad = 0.35 * f;
  l.key.sample = 1.2 * f + 0.3 * f;  // the sample and the space after it
  l.key.rowHeight = p.smallLine.height() + 0.25 * f;
  const std::vector<KeyWanted> wantedKey = keyWanted(page);
  a.keyRows = wantedKey.size();
  for (const KeyWanted& w : wantedKey)
    a.fullKeyWidth = std::max(a.fullKeyWidth, c.width(w.wordings.front()));
  a.fullKeyWidth += 2 * l.key.pad + l.key.sample;
  return a;
}

// The panels and their rows of numbers down the page. Side by side both
// panels are as tall as the page allows, their numbers on one row at the
// foot, and the key goes under the exponents' numbers while that leaves
// the panel at least half the curves' height. Else the curves take 55 % of
// the height, their ln k numbers under them, then the exponents.
void placeDown(OrdersLayout& l, bool side, const PlotStyle& style, Across& a) {
  const PageRows& p = l.frame.page;
  const double f = p.font;
  Frame& curves = l.frame.first.frame;
  Frame& exponents = l.frame.second.frame;
  l.sideBySide = side;
  l.keyOutside = false;
  if (side) {
    curves.top = exponents.top = p.top;
    curves.height = exponents.height = p.bottom - p.top;
    l.frame.first.xBaseline = l.frame.second.xBaseline = p.footBaseline;
    a.keyTop = style.height - p.margin - l.key.height(a.keyRows, p.smallLine);
    const double baseline = a.keyTop - 0.4 * f - p.below;
    const double height = baseline - p.above - 0.2 * f - p.top;
    if (height >= 0.5 * curves.height) {
      l.keyOutside = true;
      l.frame.second.xBaseline = baseline;
      exponents.height = height;
    }
  } else {
    const double between = 0.2 * f + p.row + a.panelGap;
    const double both = p.bottom - p.top - between;
    curves.top = p.top;
    curves.height = 0.55 * both;
    l.frame.first.xBaseline = curves.bottom() + 0.2 * f + p.above;
    exponents.top = curves.bottom() + between;
    exponents.height = p.bottom - exponents.top;
    l.frame.second.xBaseline = p.footBaseline;
  }
}

// A key inside the exponents' panel gets a band of its own above the
// marks, when that leaves them most of the panel: the range grows upwards.
void makeKeyBand(OrdersLayout& l, const Range& exponentsRange, const Across& a) {
  Frame& exponents = l.frame.second.frame;
  exponents.y = exponentsRange;
  const double band = l.key.height(a.keyRows, l.frame.page.smallLine) + 0.6 * l.frame.page.font;
  if (!l.keyOutside && band < 0.5 * exponents.height) {
    Range& y = exponents.y;
    y.hi = y.lo + (y.hi - y.lo) * exponents.height / (exponents.height - band);
  }
}

// The panels across the page for a left margin `left`: side by side the
// curves take 55 % of the width the panels share, down to 45 % when the key
// below the exponents needs that for its longest wordings, and the
// exponents' axis column lies between them; else both panels span the page.
// Then the ticks: side by side the ln k numbers end before the exponents'
// column and the q numbers begin in it, right of its title.
void placeAcrossAt(OrdersLayout& l, double left, double zetaNumbers, const PlotStyle& style,
                   const Canvas& c, const Across& a) {
  const PageRows& p = l.frame.page;
  const double f = p.font, margin = p.margin;
  const bool side = l.sideBySide;
  PanelAxes& first = l.frame.first;
  PanelAxes& second = l.frame.second;
  Frame& curves = first.frame;
  Frame& exponents = second.frame;
  curves.left = exponents.left = left;
  if (side) {
    const double inner = style.width - left - a.nameColumn - a.zetaColumn - a.right;
    const double keyNeeds = a.fullKeyWidth - a.zetaColumn + 0.5 * a.panelGap - a.right + margin;
    curves.width = inner - std::clamp(keyNeeds, 0.45 * inner, 0.55 * inner);
    exponents.left = left + curves.width + a.nameColumn + a.zetaColumn;
    exponents.width = inner - curves.width;
    second.yNumbersRight = exponents.left - p.numberGap;
    second.yTitleCentre = second.yNumbersRight - zetaNumbers - 0.35 * f - p.titleLine.height() / 2;
  } else {
    curves.width = style.width - left - a.right - a.nameColumn;
    exponents.width = style.width - left - a.right;
    second.yNumbersRight = left - p.numberGap;
    second.yTitleCentre = p.leftTitleCentre;
  }
  first.yNumbersRight = left - p.numberGap;
  first.yTitleCentre = p.leftTitleCentre;
  const double curvesEnd =
      side ? curves.right() + a.nameColumn + 0.5 * a.panelGap : style.width - margin;
  const double qFrom =
      side ? exponents.left - a.zetaColumn + 0.5 * a.panelGap + a.qTitle + 0.4 * f : margin;
  first.xTicks = horizontalTicks(curves, c, first.xBaseline, margin, curvesEnd, f);
  second.xTicks = horizontalTicks(exponents, c, second.xBaseline, qFrom, style.width - margin, f);
  l.frame.lagTicks = lagTicks(curves, c, p.lagBaseline, style.width, margin, f);
  const double curvesFallback = first.yNumbersRight;
  l.frame.rowTitles = {
      {"lag k", a.lagTitle,
       titleRight(c, curves, l.frame.lagTicks, p.lagBaseline, curvesFallback, f), p.lagBaseline},
      {"ln k", a.lnTitle, titleRight(c, curves, first.xTicks, first.xBaseline, curvesFallback, f),
       first.xBaseline},
      {"q", a.qTitle,
       titleRight(c, exponents, second.xTicks, second.xBaseline, second.yNumbersRight, f),
       second.xBaseline, !side},
  };
}

// The panels' ticks up and the margin they and the rows' titles need, then
// the panels across (placeAcrossAt) with the margin grown until the titles
// fit.
void placeAcross(OrdersLayout& l, const PlotStyle& style, Canvas& c, Across& a) {
  const PageRows& p = l.frame.page;
  const double margin = p.margin;
  l.frame.first.yTicks = verticalTicks(l.frame.first.frame, p.smallLine);
  l.frame.second.yTicks = verticalTicks(l.frame.second.frame, p.smallLine);
  c.setSize(p.small);
  const double curveNumbers = widestNumber(c, l.frame.first.yTicks);
  const double zetaNumbers = widestNumber(c, l.frame.second.yTicks);
  double left = std::max(margin + axisColumn(p, curveNumbers),
                         margin + std::max(a.lagTitle, a.lnTitle) + p.numberGap);
  if (!l.sideBySide)
    left = std::max({left, margin + axisColumn(p, zetaNumbers), margin + a.qTitle + p.numberGap});
  a.zetaColumn = axisColumn(p, zetaNumbers) + a.panelGap;
  growLeftMargin(l.frame, left, style.width, [&](double at) {
    c.setSize(p.small);
    placeAcrossAt(l, at, zetaNumbers, style, c, a);
  });
}

// The curves' title in the longest form that fits; on a panel too short for
// any, none (a shortened one would name another quantity). The exponents'
// title, ζ(q) or ζ.
void setOrderTitles(const PlotPage& page, OrdersLayout& l, Canvas& c) {
  c.setSize(l.frame.page.font);
  const std::string k0 = std::to_string(page.orders.normalLag);
  for (const std::string& t :
       {"ln(S_q(k) / S_q(" + k0 + "))", "ln(S_q(k)/S_q(" + k0 + "))", "ln(S_q/S_q(" + k0 + "))"}) {
    if (c.richWidth(t) > l.frame.first.frame.height) continue;
    l.frame.first.yTitle = t;
    break;
  }
  l.frame.first.yTitleRich = true;
  l.frame.second.yTitle = fittingTitle(c, {"\u03b6(q)", "\u03b6"}, l.frame.second.frame.height);
}

// The key under the exponents' panel in their column, its rows as wide as
// the page leaves right of the column's start.
void layOutKeyOutside(const PlotPage& page, OrdersLayout& l, const PlotStyle& style, Canvas& c,
                      const Across& a) {
  const double margin = l.frame.page.margin;
  const Frame& exponents = l.frame.second.frame;
  const double columnLeft = exponents.left - a.zetaColumn + 0.5 * a.panelGap;
  const double w = layOutKeyRows(
      page, l, c, style.width - margin - columnLeft - 2 * l.key.pad - l.key.sample, a.keyRows);
  const double left = std::max(columnLeft, std::min(exponents.left, style.width - margin - w));
  l.key.box = {left, a.keyTop, left + w,
               a.keyTop + l.key.height(l.keyRows.size(), l.frame.page.smallLine)};
}

}  // namespace

double fittedEnd(const PlotOrder& o, double x) {
  return o.intercept + o.zeta * x;
}

double referenceZeta(const ReferenceSlope& r, double q) {
  return r.value * q / 2;
}

double logNormalZeta(const PlotOrders& o, double q) {
  return (o.logNormalH + o.lambda2 / 2) * q - o.lambda2 * q * q / 2;
}

bool hasLogNormal(const PlotOrders& o) {
  return std::isfinite(o.lambda2) && std::isfinite(o.logNormalH);
}

OrdersLayout layOutOrders(const PlotPage& page, const PlotStyle& style, Canvas& c) {
  OrdersLayout l;
  PageRows& p = l.frame.page;
  p = pageRows(style, c);
  const double f = p.font;
  setOrderRanges(page, l.frame.first.frame, l.frame.second.frame);
  l.frame.first.xNumbered = l.frame.second.xNumbered = true;

  Across a = measureAcross(page, style, l, c);

  const Range exponentsRange = l.frame.second.frame.y;
  for (const bool side : {true, false}) {
    placeDown(l, side, style, a);
    makeKeyBand(l, exponentsRange, a);
    placeAcross(l, style, c, a);
    // Side by side needs room for both panels.
    const Frame& curves = l.frame.first.frame;
    if (!side || (curves.width >= 7 * f && l.frame.second.frame.width >= 7 * f &&
                  style.width >= 0.9 * style.height))
      break;
  }

  setOrderTitles(page, l, c);
  layOutOrderLabels(page, l, c, a.names, l.frame.first.frame.right() + a.nameGap);
  if (l.keyOutside) {
    layOutKeyOutside(page, l, style, c, a);
  } else {
    layOutKeyInside(page, l, c);
  }
  return l;
}

}  // namespace lagsf::lagfit::plotting
