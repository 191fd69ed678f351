// The plot: what the drawing puts where, over pages that crowd it (steep
// reference lines, long table names, several tables) at a journal column's
// size and others: every text legible, on the page and clear of the others,
// the reference labels and the legend inside their panel. Then what a reader
// sees in the pixels (the points over the fitted line, one shading for all
// fit ranges), the files of each format, and a place that cannot be written.
#include "tools/lagfit/plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "statistics/column_table.h"
#include "statistics/multifractal.h"
#include "statistics/table_analysis.h"
#include "tests/support/fbm.h"
#include "tests/support/temp_dir.h"

namespace lagsf::lagfit {
namespace {

// A table of lags 1..lags on a line of `slope` with a wiggle, fitted over
// first:last.
PlotTable table(const std::string& name, double slope, int lags, int first, int last) {
  PlotTable t;
  t.name = name;
  char summary[80];
  std::snprintf(summary, sizeof summary, "slope %.4f [%.4f, %.4f], lags %d:%d", slope, slope - 0.05,
                slope + 0.05, first, last);
  t.summary = summary;
  std::snprintf(summary, sizeof summary, "slope %.4f", slope);
  t.slopeText = summary;
  for (int k = 1; k <= lags; ++k) {
    const double x = std::log(double(k));
    t.x.push_back(x);
    t.y.push_back(10 + slope * x + 0.05 * std::sin(k * 0.37));
    t.localX.push_back(x);
    t.localSlope.push_back(k == 1 ? NAN : slope + 0.1 * std::sin(k * 0.01));
  }
  t.fitFirstX = std::log(double(first));
  t.fitLastX = std::log(double(last));
  t.slope = slope;
  t.intercept = 10;
  return t;
}

PlotPage twoTables() {
  PlotPage page;
  page.yLabel = "ln S(k)";
  page.references = {{2.0 / 3.0, "2/3"}, {1.0, "1"}};
  page.tables = {table("a.table", 0.9, 1000, 10, 300), table("b.table", 0.6, 1000, 10, 300)};
  return page;
}

struct PageCase {
  const char* what;
  PlotPage page;
};

// Pages that put text where it used to be cut off or pile up.
std::vector<PageCase> crowdedPages() {
  std::vector<PageCase> cases;
  PlotPage one;
  one.yLabel = "ln(S(k) / (N - k))";
  one.tables = {table("sunspots.table", 0.87, 1000, 1, 50)};
  cases.push_back({"one table", one});

  // Points far flatter than the references, fitted over the first lags:
  // lines of slope 1 and 2/3 through the middle of the fit leave the panel
  // at its top, far left of its right edge.
  PlotPage steep = one;
  steep.tables = {table("flat.table", 0.2, 1000, 1, 20)};
  steep.references = {{1.0, "1"}, {2.0 / 3.0, "2/3"}};
  cases.push_back({"steep references 1 and 2/3", steep});

  PlotPage falling = steep;
  falling.references = {{2.0, "2"}, {-1.0, "-1"}, {0.0, "0"}};
  cases.push_back({"references 2, -1 and 0", falling});

  PlotPage names = one;
  names.references = {{2.0 / 3.0, "2/3"}};
  names.tables.clear();
  for (int i = 0; i < 3; ++i) {
    names.tables.push_back(table("/home/someone/measurements/2024/station-" + std::to_string(i) +
                                     "/wind-speed-at-ten-metres-every-second.table",
                                 0.5 + 0.2 * i, 1000, 1 + i, 100 + 50 * i));
  }
  cases.push_back({"long table names", names});

  PlotPage several = one;
  several.references = {{1.0, "1"}};
  several.tables.clear();
  for (int i = 0; i < 8; ++i)
    several.tables.push_back(
        table("run-" + std::to_string(i) + ".table", 0.3 + 0.15 * i, 1000, 1 + 2 * i, 60 + 40 * i));
  cases.push_back({"eight tables", several});

  PlotPage shortTable = one;
  shortTable.tables = {table("short.table", 2.0, 6, 1, 6)};
  shortTable.references = {{1.0, "1"}};
  cases.push_back({"a table of six lags", shortTable});
  return cases;
}

bool overlap(const PlotBox& a, const PlotBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool within(const PlotBox& inner, const PlotBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

std::string shown(const PlotBox& b) {
  return "[" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " +
         std::to_string(b.right) + ", " + std::to_string(b.bottom) + "]";
}

// Every text of a drawing: at least `smallest` points, on the page, and
// clear of every other text.
void expectTextsOnPageAndApart(const PlotDrawing& d, double smallest, const std::string& what) {
  const PlotBox pageBox{0, 0, d.width, d.height};
  for (std::size_t i = 0; i < d.texts.size(); ++i) {
    const PlacedText& t = d.texts[i];
    const std::string where = what + ": \"" + t.text + "\" at " + shown(t.box);
    EXPECT_GE(t.size, smallest) << where;
    EXPECT_TRUE(within(t.box, pageBox)) << where;
    for (std::size_t j = i + 1; j < d.texts.size(); ++j)
      EXPECT_FALSE(overlap(t.box, d.texts[j].box))
          << where << " overlaps \"" << d.texts[j].text << "\" at " << shown(d.texts[j].box);
  }
}

// What holds for every drawing: each text on the page and clear of every
// other; numbers and axis titles outside the panels; reference labels and
// the legend inside the upper panel; every reference labelled; every text at
// least `smallest` points.
void expectReadable(const PlotDrawing& d, const PlotPage& page, double smallest,
                    const std::string& what) {
  expectTextsOnPageAndApart(d, smallest, what);
  const PlotBox pageBox{0, 0, d.width, d.height};
  int references = 0, lowerReferences = 0;
  for (std::size_t i = 0; i < d.texts.size(); ++i) {
    const PlacedText& t = d.texts[i];
    const std::string where = what + ": \"" + t.text + "\" at " + shown(t.box);
    switch (t.kind) {
      case TextKind::kAxisNumber:
      case TextKind::kAxisTitle:
        EXPECT_FALSE(overlap(t.box, d.upper.frame)) << where;
        EXPECT_FALSE(overlap(t.box, d.lower.frame)) << where;
        break;
      case TextKind::kLegend:
        EXPECT_TRUE(within(t.box, d.legend)) << where;
        break;
      case TextKind::kMark:
        EXPECT_TRUE(within(t.box, d.marks)) << where;
        EXPECT_FALSE(overlap(t.box, d.legend)) << where;
        break;
      case TextKind::kReference:
        if (within(t.box, d.lower.frame)) {
          ++lowerReferences;
          break;
        }
        ++references;
        EXPECT_TRUE(within(t.box, d.upper.frame)) << where << " in " << shown(d.upper.frame);
        EXPECT_FALSE(overlap(t.box, d.legend)) << where;
        EXPECT_FALSE(overlap(t.box, d.marks)) << where;
        break;
      case TextKind::kOrderLabel:
        ADD_FAILURE() << where << ": an order's label without orders";
        break;
    }
  }
  // Every reference labelled in both panels.
  EXPECT_EQ(references, static_cast<int>(page.references.size())) << what;
  EXPECT_EQ(lowerReferences, static_cast<int>(page.references.size())) << what;
  EXPECT_TRUE(within(d.legend, d.upper.frame)) << what << ": legend " << shown(d.legend);
  EXPECT_TRUE(within(d.upper.frame, pageBox)) << what;
  EXPECT_TRUE(within(d.lower.frame, pageBox)) << what;
  EXPECT_LT(d.upper.frame.bottom, d.lower.frame.top) << what;
}

std::vector<std::string> textsOf(const PlotDrawing& d, TextKind kind) {
  std::vector<std::string> out;
  for (const PlacedText& t : d.texts)
    if (t.kind == kind) out.push_back(t.text);
  return out;
}

// In a 3.4 x 2.6 in column figure with the default 8 pt text, nothing is
// smaller than 7 pt, cut by the page or a frame, or drawn over other text.
TEST(PlotLayout, ColumnFigureKeepsEveryTextReadableAndInside) {
  PlotStyle column;
  column.width = 3.4 * 72;
  column.height = 2.6 * 72;
  for (const PageCase& c : crowdedPages()) {
    const PlotDrawing d = drawnPlot(c.page, column);
    EXPECT_DOUBLE_EQ(d.width, 244.8);
    EXPECT_DOUBLE_EQ(d.height, 187.2);
    expectReadable(d, c.page, 7.0, c.what);
    const std::vector<std::string> titles = textsOf(d, TextKind::kAxisTitle);
    EXPECT_EQ(titles.size(), 4u) << c.what;  // lag k, ln k and the two panels'
  }
}

// The layout follows the page and the font: the smallest page the command
// line allows for a font size, the default, and a large page with large
// text hold the same rules.
TEST(PlotLayout, AnyAllowedSizeKeepsEveryTextInside) {
  struct Size {
    double width, height, font;
  };
  const Size sizes[] = {
      {kPageWidthInFonts * 8, kPageHeightInFonts * 8, 8},
      {3.4 * 72, 2.8 * 72, 8},
      {10 * 72, 8 * 72, 11},
      {kPageWidthInFonts * 36, kPageHeightInFonts * 36, 36},
      {40 * 72, 40 * 72, 4},
  };
  for (const Size& s : sizes) {
    PlotStyle style;
    style.width = s.width;
    style.height = s.height;
    style.fontSize = s.font;
    for (const PageCase& c : crowdedPages()) {
      const std::string what = std::string(c.what) + " on " + std::to_string(s.width) + " x " +
                               std::to_string(s.height) + " pt at " + std::to_string(s.font);
      expectReadable(drawnPlot(c.page, style), c.page, 0.9 * s.font, what);
    }
  }
}

// Whether a legend row names the table: its name whole, or its start and
// end with an ellipsis between them, before the two blanks that lead the
// summary of the fit.
bool names(const std::string& row, const std::string& name) {
  const std::string shown = row.substr(0, row.find("  "));
  if (shown == name) return true;
  const std::size_t cut = shown.find("\u2026");
  if (cut == std::string::npos) return false;
  const std::string head = shown.substr(0, cut), tail = shown.substr(cut + 3);
  return head.size() + tail.size() < name.size() && name.rfind(head, 0) == 0 &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// The legend names the tables: long names are shortened in their middle,
// never cut at the frame, and when there are more tables than rows the last
// row says how many are not named.
TEST(PlotLayout, LegendNamesEveryTableOrSaysHowManyItLeavesOut) {
  PlotStyle column;
  column.height = 2.6 * 72;
  bool shortened = false;
  for (const PageCase& c : crowdedPages()) {
    const std::vector<std::string> legend = textsOf(drawnPlot(c.page, column), TextKind::kLegend);
    ASSERT_FALSE(legend.empty()) << c.what;
    // Each row names one table at most, the first it fits not yet named.
    std::vector<bool> named(c.page.tables.size(), false);
    for (const std::string& row : legend) {
      for (std::size_t i = 0; i < c.page.tables.size(); ++i) {
        if (!named[i] && names(row, c.page.tables[i].name)) {
          named[i] = true;
          shortened = shortened || row.find("\u2026") != std::string::npos;
          break;
        }
      }
    }
    const auto count = static_cast<std::size_t>(std::count(named.begin(), named.end(), true));
    std::smatch more;
    if (std::regex_match(legend.back(), more, std::regex("and ([0-9]+) more"))) {
      EXPECT_EQ(count + std::stoul(more[1]), c.page.tables.size()) << c.what;
    } else {
      EXPECT_EQ(count, c.page.tables.size()) << c.what;
    }
  }
  EXPECT_TRUE(shortened) << "the long names fit whole: make them longer";
}

// --- The figure of every order ---------------------------------------

// Orders `qs` of a curve with zeta(q) = (h + l/2) q - l q^2 / 2 over lags
// 1..100 with a wiggle, each with an interval; the orders in `flagged`
// marked as having a moment that may be infinite. lambda2 NaN: none reported.
PlotPage ordersPage(const std::vector<double>& qs, const std::vector<double>& flagged,
                    double lambda2 = 0.05, double h = 0.4) {
  PlotPage page;
  page.yLabel = "ln(S(k) / (N - k))";
  page.tables = {table("s.table", 2 * h, 100, 1, 100)};
  PlotOrders& o = page.orders;
  o.normalLag = 1;
  o.fitFirstX = 0.0;
  o.fitLastX = std::log(100.0);
  const double l = std::isfinite(lambda2) ? lambda2 : 0.0;
  o.hurst = h + l / 2 - l;  // zeta(2) / 2
  o.lambda2 = lambda2;
  o.logNormalH = h;
  for (double q : qs) {
    PlotOrder c;
    c.q = q;
    c.zeta = (h + l / 2) * q - l * q * q / 2;
    c.intercept = 0.0;
    for (int k = 1; k <= 100; ++k) {
      const double x = std::log(double(k));
      c.x.push_back(x);
      c.y.push_back(c.zeta * x + (k == 1 ? 0.0 : 0.1 * q * std::sin(k * 0.3)));
    }
    c.ciLow = c.zeta - 0.08 * q;
    c.ciHigh = c.zeta + 0.1 * q;
    c.momentMayBeInfinite = std::find(flagged.begin(), flagged.end(), q) != flagged.end();
    page.orders.curves.push_back(c);
  }
  return page;
}

std::vector<PageCase> ordersPages() {
  std::vector<PageCase> cases;
  cases.push_back({"orders 1 to 4", ordersPage({1, 2, 3, 4}, {})});
  cases.push_back({"orders 1 to 4, order 4 flagged", ordersPage({1, 2, 3, 4}, {4})});
  // Reference slopes of the second order are the monofractal lines of
  // zeta(2) = 2/3 and 1 in the exponents' panel, named in the key.
  PlotPage references = ordersPage({1, 2, 3, 4}, {4});
  references.references = {{2.0 / 3.0, "2/3"}, {1.0, "1"}};
  cases.push_back({"orders 1 to 4 with references 2/3 and 1", references});
  cases.push_back(
      {"orders 1 to 8, 6 to 8 flagged", ordersPage({1, 2, 3, 4, 5, 6, 7, 8}, {6, 7, 8})});
  cases.push_back({"half orders 0.5 to 3", ordersPage({0.5, 1, 1.5, 2, 2.5, 3}, {})});
  // Heavy tails: no lambda2, so no log-normal curve; three orders flagged.
  cases.push_back({"orders 1 to 4 without lambda2", ordersPage({1, 2, 3, 4}, {2, 3, 4}, NAN)});
  // A strong intermittency: zeta(q) flattens, and the ends of orders 5 to 8
  // crowd together at the top.
  cases.push_back(
      {"orders 1 to 8, lambda2 0.1", ordersPage({1, 2, 3, 4, 5, 6, 7, 8}, {}, 0.1, 0.6)});
  return cases;
}

// What holds for every figure of the orders: each text on the page, at least
// `smallest` points and clear of every other; numbers, titles and the
// curves' labels outside both panels, the labels in the orders' sequence
// from the bottom (the curves fan out by order) with the last order always
// named; the key's rows inside its box, which lies inside the exponents'
// panel or clear of both; the key says which orders are flagged and names the
// log-normal curve only when there is one.
void expectOrdersReadable(const PlotDrawing& d, const PlotPage& page, double smallest,
                          const std::string& what) {
  expectTextsOnPageAndApart(d, smallest, what);
  const PlotBox pageBox{0, 0, d.width, d.height};
  std::vector<std::pair<double, std::string>> labels;  // centre, text
  std::string key;
  for (std::size_t i = 0; i < d.texts.size(); ++i) {
    const PlacedText& t = d.texts[i];
    const std::string where = what + ": \"" + t.text + "\" at " + shown(t.box);
    switch (t.kind) {
      case TextKind::kAxisNumber:
      case TextKind::kAxisTitle:
      case TextKind::kOrderLabel:
        EXPECT_FALSE(overlap(t.box, d.curves.frame)) << where;
        EXPECT_FALSE(overlap(t.box, d.exponents.frame)) << where;
        EXPECT_FALSE(overlap(t.box, d.legend)) << where;
        if (t.kind == TextKind::kOrderLabel)
          labels.push_back({(t.box.top + t.box.bottom) / 2, t.text});
        break;
      case TextKind::kLegend:
        EXPECT_TRUE(within(t.box, d.legend)) << where;
        key += t.text + "\n";
        break;
      case TextKind::kReference:
        ADD_FAILURE() << where << ": a reference label in the figure of the orders";
        break;
      case TextKind::kMark:
        ADD_FAILURE() << where << ": a warning's mark in the figure of the orders";
        break;
    }
  }
  EXPECT_TRUE(within(d.curves.frame, pageBox)) << what;
  EXPECT_TRUE(within(d.exponents.frame, pageBox)) << what;
  EXPECT_FALSE(overlap(d.curves.frame, d.exponents.frame)) << what;
  EXPECT_EQ(d.upper.frame.right, 0.0) << what;
  if (!key.empty()) {
    EXPECT_TRUE(within(d.legend, d.exponents.frame) ||
                (!overlap(d.legend, d.exponents.frame) && !overlap(d.legend, d.curves.frame)))
        << what << ": key at " << shown(d.legend);
  }
  // A row the key shows is one the page has (a small page may give rows up).
  bool flagged = false;
  for (const PlotOrder& o : page.orders.curves)
    flagged = flagged || o.momentMayBeInfinite;
  if (key.find("infinite") != std::string::npos) {
    EXPECT_TRUE(flagged) << what << ":\n" << key;
  }
  if (key.find("\u03bb\u00b2") != std::string::npos) {
    EXPECT_TRUE(std::isfinite(page.orders.lambda2)) << what << ":\n" << key;
  }
  const std::vector<PlotOrder>& curves = page.orders.curves;
  // Bottom to top: the names in the order of their curves' ends, the last
  // order always among them.
  std::sort(labels.begin(), labels.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<double> ends;
  bool lastNamed = false;
  for (const auto& [centre, text] : labels) {
    const double q = std::stod(text.substr(text.find_last_of(' ') + 1));
    for (const PlotOrder& o : curves)
      if (o.q == q) ends.push_back(o.intercept + o.zeta * page.orders.fitLastX);
    lastNamed = lastNamed || q == curves.back().q;
  }
  ASSERT_EQ(ends.size(), labels.size()) << what;
  for (std::size_t i = 1; i < ends.size(); ++i)
    EXPECT_GE(ends[i], ends[i - 1] - 1e-9) << what << ": " << labels[i].second;
  EXPECT_TRUE(lastNamed) << what;
}

std::string threeDecimals(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// In a 3.4 x 2.6 in column figure with 8 pt text, the figure of up to eight
// orders keeps every text at 7 pt or more, on the page and clear of the
// others; every curve is named, and the panels' titles and the key's rows
// are shown whole.
TEST(OrdersLayout, ColumnFigureKeepsEveryTextReadableAndNamesEveryCurve) {
  PlotStyle column;
  column.height = 2.6 * 72;
  for (const PageCase& c : ordersPages()) {
    const PlotDrawing d = drawnPlot(c.page, column);
    expectOrdersReadable(d, c.page, 7.0, c.what);
    EXPECT_EQ(textsOf(d, TextKind::kOrderLabel).size(), c.page.orders.curves.size()) << c.what;
    std::vector<std::string> titles = textsOf(d, TextKind::kAxisTitle);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles,
              (std::vector<std::string>{"lag k", "ln k", "ln(S_q(k) / S_q(1))", "q", "\u03b6(q)"}))
        << c.what;
    // Side by side: the curves left of the exponents, as tall as the page allows.
    EXPECT_LT(d.curves.frame.right, d.exponents.frame.left) << c.what;
    // The key hides no marker of the exponents.
    const PlacedPanel& e = d.exponents;
    for (const PlotOrder& o : c.page.orders.curves) {
      const double x =
          e.frame.left + (o.q - e.xLo) / (e.xHi - e.xLo) * (e.frame.right - e.frame.left);
      const double y =
          e.frame.bottom - (o.zeta - e.yLo) / (e.yHi - e.yLo) * (e.frame.bottom - e.frame.top);
      EXPECT_FALSE(x >= d.legend.left && x <= d.legend.right && y >= d.legend.top &&
                   y <= d.legend.bottom)
          << c.what << ": order " << o.q;
    }
    // The key: the intervals, the monofractal line, the log-normal curve
    // when lambda2 is reported, the flagged orders when there are any; in
    // full for four orders, with the shorter wordings where the wider
    // numbers of more orders leave less room.
    bool flagged = false;
    for (const PlotOrder& o : c.page.orders.curves)
      flagged = flagged || o.momentMayBeInfinite;
    const PlotOrders& o = c.page.orders;
    const std::string h = threeDecimals(o.hurst);
    std::vector<std::vector<std::string>> key = {{"\u03b6(q), 95 % interval"},
                                                 {"q H, H = \u03b6(2)/2 = " + h, "q H, H = " + h}};
    for (const ReferenceSlope& r : c.page.references)
      key.push_back({"monofractal, \u03b6(2) = " + r.label});
    if (std::isfinite(o.lambda2))
      key.push_back({"log-normal, \u03bb\u00b2 = " + threeDecimals(o.lambda2)});
    if (flagged) key.push_back({"moment may be infinite", "moment may be \u221e"});
    const std::vector<std::string> rows = textsOf(d, TextKind::kLegend);
    ASSERT_EQ(rows.size(), key.size()) << c.what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (o.curves.size() <= 4) {
        EXPECT_EQ(rows[i], key[i].front()) << c.what;
      } else {
        EXPECT_NE(std::find(key[i].begin(), key[i].end(), rows[i]), key[i].end())
            << c.what << ": " << rows[i];
      }
    }
  }
}

TEST(OrdersLayout, AnyAllowedSizeKeepsEveryTextInside) {
  struct Size {
    double width, height, font;
  };
  const Size sizes[] = {
      {kPageWidthInFonts * 8, kPageHeightInFonts * 8, 8},
      {3.4 * 72, 2.8 * 72, 8},
      {10 * 72, 8 * 72, 11},
      {kPageWidthInFonts * 36, kPageHeightInFonts * 36, 36},
      {40 * 72, 40 * 72, 4},
      {2 * 72, 6 * 72, 8},  // tall and narrow: the panels one above the other
  };
  for (const Size& s : sizes) {
    PlotStyle style;
    style.width = s.width;
    style.height = s.height;
    style.fontSize = s.font;
    for (const PageCase& c : ordersPages()) {
      const std::string what = std::string(c.what) + " on " + std::to_string(s.width) + " x " +
                               std::to_string(s.height) + " pt at " + std::to_string(s.font);
      const PlotDrawing d = drawnPlot(c.page, style);
      expectOrdersReadable(d, c.page, 0.9 * s.font, what);
      if (s.height > 2 * s.width) {
        EXPECT_LT(d.curves.frame.bottom, d.exponents.frame.top) << what;
      }
    }
  }
}

// A PNG of the page read back into pixels, with the mapping of data to them.
class Pixels {
 public:
  Pixels(const std::string& path, const PlotDrawing& drawing, int dpi)
      : surface_(cairo_image_surface_create_from_png(path.c_str())),
        d_(drawing),
        scale_(dpi / 72.0) {}
  ~Pixels() { cairo_surface_destroy(surface_); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }

  // The colour at page point (x, y), 0xRRGGBB.
  std::uint32_t at(double x, double y) const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const int px = static_cast<int>(x * scale_), py = static_cast<int>(y * scale_);
    return *reinterpret_cast<const std::uint32_t*>(data + py * stride + px * 4) & 0xFFFFFF;
  }

  double x(const PlacedPanel& p, double v) const {
    return p.frame.left + (v - p.xLo) / (p.xHi - p.xLo) * (p.frame.right - p.frame.left);
  }
  double y(const PlacedPanel& p, double v) const {
    return p.frame.bottom - (v - p.yLo) / (p.yHi - p.yLo) * (p.frame.bottom - p.frame.top);
  }

  // The commonest colour down the column at ln k = v inside the panel,
  // outside the legend: the panel's background there.
  std::uint32_t background(const PlacedPanel& p, double v) const {
    std::map<std::uint32_t, int> count;
    const double px = x(p, v);
    for (double py = p.frame.top + 1; py < p.frame.bottom - 1; py += 1 / scale_) {
      if (px >= d_.legend.left && px <= d_.legend.right && py >= d_.legend.top &&
          py <= d_.legend.bottom)
        continue;
      ++count[at(px, py)];
    }
    return std::max_element(count.begin(), count.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  }

 private:
  cairo_surface_t* surface_;
  const PlotDrawing& d_;
  double scale_;
};

int distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift : {0, 8, 16})
    sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return sum;
}

// The fitted line is drawn first and the points over it: where a point lies
// on the line its own colour shows, not the line's.
TEST(PlotPixels, PointsAreDrawnOverTheFittedLine) {
  lagsf::test::TempDir dir;
  PlotPage page;
  page.yLabel = "ln S(k)";
  PlotTable t = table("line.table", 0.5, 12, 1, 12);
  for (std::size_t j = 0; j < t.x.size(); ++j)
    t.y[j] = t.intercept + t.slope * t.x[j];  // every point on the fitted line
  page.tables = {t};
  PlotStyle style;
  writePlot(dir.file("p.png"), PlotFormat::kPng, page, style);
  const PlotDrawing d = drawnPlot(page, style);
  const Pixels pixels(dir.file("p.png"), d, style.dpi);
  ASSERT_TRUE(pixels.ok());
  int checked = 0;
  for (std::size_t j = 0; j + 1 < t.x.size(); ++j) {
    const double px = pixels.x(d.upper, t.x[j]), py = pixels.y(d.upper, t.y[j]);
    if (px >= d.legend.left - 5 && px <= d.legend.right + 5 && py >= d.legend.top - 5 &&
        py <= d.legend.bottom + 5)
      continue;
    // Between this point and the next, only the line.
    const double mx = (t.x[j] + t.x[j + 1]) / 2;
    const std::uint32_t point = pixels.at(px, py);
    const std::uint32_t lineOnly =
        pixels.at(pixels.x(d.upper, mx), pixels.y(d.upper, t.intercept + t.slope * mx));
    EXPECT_NE(lineOnly, 0xFFFFFFu) << "lag " << j + 1;
    EXPECT_GT(distance(point, lineOnly), 60)
        << "lag " << j + 1 << std::hex << ": point " << point << ", line " << lineOnly;
    ++checked;
  }
  EXPECT_GE(checked, 6);
}

// Several tables with overlapping fit ranges get one shading: the panel's
// background is the same shade inside one table's range as inside two, and
// white outside them all.
TEST(PlotPixels, SeveralFitRangesShareOneShading) {
  lagsf::test::TempDir dir;
  PlotPage page;
  page.yLabel = "ln S(k)";
  page.tables = {table("a.table", 0.9, 1000, 1, 10), table("b.table", 0.6, 1000, 5, 100),
                 table("c.table", 0.4, 1000, 50, 500)};
  PlotStyle style;
  writePlot(dir.file("p.png"), PlotFormat::kPng, page, style);
  const PlotDrawing d = drawnPlot(page, style);
  const Pixels pixels(dir.file("p.png"), d, style.dpi);
  ASSERT_TRUE(pixels.ok());
  for (const PlacedPanel* panel : {&d.upper, &d.lower}) {
    const std::uint32_t aOnly = pixels.background(*panel, std::log(2.0));
    EXPECT_NE(aOnly, 0xFFFFFFu);
    // Lags 6 (a and b), 25 (b), 70 (b and c) and 300 (c).
    for (int lag : {6, 25, 70, 300})
      EXPECT_EQ(pixels.background(*panel, std::log(double(lag))), aOnly) << "lag " << lag;
    EXPECT_EQ(pixels.background(*panel, std::log(800.0)), 0xFFFFFFu);
  }
}

// The figure's orders from a real analysis, fitted over lags 3 to 40: each
// curve starts at lag 1 and is 0 at k0 = 3, the first lag fitted; its line
// is the least-squares line of its points over the fit range, of slope
// zeta(q); q H takes H = zeta(2) / 2. The figure names k0 in its title.
TEST(OrdersLayout, CurvesAreNormalisedAtTheFirstFittedLag) {
  const std::vector<double> x = test::fractionalBrownianMotion(1024, 0.4, 9);
  stats::MultifractalRequest request;
  request.orders = {1, 2, 3};
  request.firstLag = 3;
  request.lastLag = 40;
  stats::MultifractalOptions options;
  options.resamples = 0;
  const stats::MultifractalResult m = stats::analyseMultifractal(x, request, options);
  const PlotOrders p = plotOrdersOf(m);
  EXPECT_EQ(p.normalLag, 3);
  EXPECT_EQ(p.fitFirstX, std::log(3.0));
  EXPECT_EQ(p.fitLastX, std::log(40.0));
  EXPECT_EQ(p.hurst, m.orders[1].zeta / 2);
  EXPECT_EQ(p.lambda2, m.lambda2);
  EXPECT_EQ(p.logNormalH, m.logNormalH);
  ASSERT_EQ(p.curves.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const PlotOrder& c = p.curves[i];
    EXPECT_EQ(c.q, request.orders[i]);
    EXPECT_EQ(c.zeta, m.orders[i].zeta);
    ASSERT_EQ(c.x.size(), 40u);
    EXPECT_EQ(c.x[0], 0.0);
    EXPECT_EQ(c.y[2], 0.0) << "q " << c.q;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 3; k <= 40; ++k) {
      sx += c.x[k - 1], sy += c.y[k - 1];
      sxx += c.x[k - 1] * c.x[k - 1], sxy += c.x[k - 1] * c.y[k - 1];
    }
    const double n = 38, slope = (sxy - sx * sy / n) / (sxx - sx * sx / n);
    EXPECT_NEAR(slope, c.zeta, 1e-10) << "q " << c.q;
    EXPECT_NEAR((sy - slope * sx) / n, c.intercept, 1e-10) << "q " << c.q;
  }
  PlotPage page;
  page.orders = p;
  const PlotDrawing d = drawnPlot(page, PlotStyle{});
  expectOrdersReadable(d, page, 7.0, "fBm, lags 3:40");
  const std::vector<std::string> titles = textsOf(d, TextKind::kAxisTitle);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "ln(S_q(k) / S_q(3))"), titles.end());
}

// In the exponents' panel an order whose moment may be infinite is a hollow
// grey ring, white inside, and the others are filled in their colours: the
// first order in the palette's first colour.
TEST(PlotPixels, FlaggedOrderIsHollowAndGrey) {
  lagsf::test::TempDir dir;
  const PlotPage page = ordersPage({1, 2, 3, 4}, {4});
  PlotStyle style;
  writePlot(dir.file("o.png"), PlotFormat::kPng, page, style);
  const PlotDrawing d = drawnPlot(page, style);
  const Pixels pixels(dir.file("o.png"), d, style.dpi);
  ASSERT_TRUE(pixels.ok());
  const PlotOrder& first = page.orders.curves.front();
  const PlotOrder& flagged = page.orders.curves.back();
  const double fx = pixels.x(d.exponents, flagged.q), fy = pixels.y(d.exponents, flagged.zeta);
  EXPECT_EQ(pixels.at(fx, fy), 0xFFFFFFu);
  // The ring, 1.7 pt out: grey, its three channels alike.
  const std::uint32_t ring = pixels.at(fx + 1.7, fy);
  EXPECT_LT(distance(ring, 0x999999u), 40) << std::hex << ring;
  const std::uint32_t filled =
      pixels.at(pixels.x(d.exponents, first.q), pixels.y(d.exponents, first.zeta));
  EXPECT_LT(distance(filled, 0x0073B3u), 12) << std::hex << filled;
}

TEST(PlotFiles, WritesEachFormatAsAValidFile) {
  lagsf::test::TempDir dir;
  struct Case {
    const char* name;
    PlotFormat format;
    std::string signature;
  };
  const Case cases[] = {
      {"fit.png", PlotFormat::kPng, std::string("\x89PNG\r\n\x1a\n", 8)},
      {"fit.pdf", PlotFormat::kPdf, "%PDF-"},
      {"fit.svg", PlotFormat::kSvg, "<?xml"},
  };
  for (const Case& c : cases) {
    writePlot(dir.file(c.name), c.format, twoTables(), PlotStyle{});
    const std::string bytes = dir.read(c.name);
    ASSERT_GT(bytes.size(), 1000u) << c.name;
    EXPECT_EQ(bytes.substr(0, c.signature.size()), c.signature) << c.name;
  }
  const std::string svg = dir.read("fit.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  const std::string pdf = dir.read("fit.pdf");
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  // The default page, 3.4 x 2.8 in at 300 dpi, whatever the legend holds:
  // 1020 x 840 pixels, and 11811 pixels per metre (300 dpi) in its pHYs chunk.
  const std::string png = dir.read("fit.png");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\xfc\0\0\x03\x48", 8));
  EXPECT_EQ(png.substr(37, 13), std::string("pHYs\0\0\x2e\x23\0\0\x2e\x23\x01", 13));
}

// The fitted line and the reference lines are never cut off inside the fit
// range: the upper panel's range takes them in, not only the points.
TEST(PlotLayout, VerticalRangeTakesInTheFittedAndReferenceLines) {
  PlotPage page;
  PlotTable t;
  for (int k = 1; k <= 100; ++k) {
    t.x.push_back(std::log(double(k)));
    t.y.push_back(1.0 + 0.01 * std::sin(k));  // points in [0.99, 1.01]
  }
  t.fitFirstX = 0.0;
  t.fitLastX = std::log(100.0);
  t.slope = 0.5;  // a line the points do not follow: 0 to L/2 over the range
  t.intercept = 0.0;
  page.tables.push_back(t);
  // Through the fitted line at the middle, (L/2, L/4): slope 0 stays at L/4,
  // slope -1 runs from 3L/4 down to -L/4.
  page.references = {{0.0, "0"}, {-1.0, "-1"}};
  const double L = std::log(100.0);
  const VerticalRange r = upperPanelRange(page);
  EXPECT_NEAR(r.lo, -L / 4, 1e-12);
  EXPECT_NEAR(r.hi, 3 * L / 4, 1e-12);
  page.references.clear();
  const VerticalRange fitted = upperPanelRange(page);
  EXPECT_NEAR(fitted.lo, 0.0, 1e-12);
  EXPECT_NEAR(fitted.hi, L / 2, 1e-12);
}

TEST(PlotFiles, ReportsAPlaceItCannotWrite) {
  lagsf::test::TempDir dir;
  for (PlotFormat format : {PlotFormat::kPng, PlotFormat::kSvg, PlotFormat::kPdf}) {
    const std::string path = dir.file("no-such-folder/fit.x");
    try {
      writePlot(path, format, twoTables(), PlotStyle{});
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "--plot " + path + ": cannot write the plot (No such file or directory)");
    }
  }
}

}  // namespace
}  // namespace lagsf::lagfit

namespace lagsf::lagfit {
namespace {

// The figure of a real analysis says what was fitted: the legend's slope is
// the slope of the line drawn (the GLS estimate over its own lags 1:20, and
// the least-squares line of the fit range dashed beside it, each named with
// its lags), and a fit that draws warnings shows their marks; one that
// draws none shows none.
TEST(PlotOfAnAnalysis, LegendSlopeIsTheDrawnLinesAndWarningsAreMarked) {
  const int n = 4096;
  const std::vector<double> walk = lagsf::test::fractionalBrownianMotion(n, 0.7, 3);
  std::vector<float> plain(walk.begin(), walk.end()), cycled(n);
  for (int i = 0; i < n; ++i)
    cycled[i] = static_cast<float>(walk[i] + 6.0 * std::sin(2 * M_PI * i / 24.0));
  for (const bool cycle : {false, true}) {
    const std::vector<float>& series = cycle ? cycled : plain;
    stats::Analysed a;
    a.table = stats::tableOfSeries(series, 1000, "s.csv, column 1");
    stats::Options options;
    stats::analyse(a, series, n, options);
    const FitResult r = stats::fitResultOf(a.result);
    PlotPage page;
    page.yLabel = "ln(S(k) / (N - k))";
    page.tables = {plotTableOf(a.table, a.result, r)};
    const PlotDrawing d = drawnPlot(page, PlotStyle{});
    ASSERT_EQ(d.lines.size(), 2u) << cycle;
    std::string legend;
    for (const std::string& t : textsOf(d, TextKind::kLegend))
      legend += t + "\n";
    for (const PlacedLine& l : d.lines) {
      const double slope = (l.y1 - l.y0) / (l.x1 - l.x0);
      char words[64];
      std::snprintf(words, sizeof words,
                    l.leastSquares ? "least squares %.4f, lags 1:100" : "slope %.4f", slope);
      EXPECT_NE(legend.find(words), std::string::npos) << words << " in\n" << legend;
      EXPECT_NEAR(slope, l.leastSquares ? r.olsSlope : r.slope, 1e-12);
      // Each over the lags it was fitted to.
      EXPECT_NEAR(std::exp(l.x0), 1.0, 1e-9);
      EXPECT_NEAR(std::exp(l.x1), l.leastSquares ? 100.0 : r.gls->lags, 1e-6);
    }
    EXPECT_NE(legend.find(", GLS, lags 1:20\n"), std::string::npos) << legend;
    const std::vector<std::string> marks = textsOf(d, TextKind::kMark);
    if (cycle) {
      ASSERT_FALSE(r.warnings.empty());
      EXPECT_EQ(marks.size(), page.tables.front().marks.size());
      EXPECT_NE(std::find(marks.begin(), marks.end(),
                          "cycle near lag " +
                              std::to_string(static_cast<int>(std::lround(r.cycle->period / 2)))),
                marks.end());
      EXPECT_NE(std::find(marks.begin(), marks.end(), "no single exponent"), marks.end());
      EXPECT_GT(d.marks.right, d.marks.left);
    } else {
      EXPECT_TRUE(r.warnings.empty()) << r.json;
      EXPECT_TRUE(marks.empty());
    }
  }
}

}  // namespace
}  // namespace lagsf::lagfit
