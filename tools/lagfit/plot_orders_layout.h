// The layout of the figure of every order (--orders): a panel of the curves
// ln(S_q(k) / S_q(k0)) against ln k, each named at its end in a column right
// of the panel, and a panel of the exponents zeta(q) against q with its key.
//
// Side by side when the page is about as wide as it is tall or wider and
// both panels can be at least seven font sizes wide (a journal column can):
// the fan of curves then has the page's height, which it needs more than
// width. Else the curves above the exponents. The key of the exponents'
// lines and markers goes under their panel when side by side (a column's
// panel is too narrow to hold it without hiding marks), else inside it, in a
// band above the marks.
//
// Layout only: it measures text through the canvas but never draws; the
// names never cover a point, and every text stays on the page and clear of
// the others.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/lagfit/plot.h"
#include "tools/lagfit/plot_frame.h"
#include "tools/lagfit/plot_geometry.h"
#include "tools/lagfit/plot_text.h"

namespace lagsf::lagfit::plotting {

// An order's fitted line at ln k = x, in the curves' terms.
double fittedEnd(const PlotOrder& o, double x);

// A reference slope r of the second order's curve (--ref) is, in the
// exponents' panel, the monofractal line with zeta(2) = r: zeta(q) = r q / 2.
double referenceZeta(const ReferenceSlope& r, double q);

// The fitted log-normal curve at q; meaningful only when hasLogNormal.
double logNormalZeta(const PlotOrders& o, double q);
// Whether the analysis reported the log-normal curve (lambda2 and its H
// finite).
bool hasLogNormal(const PlotOrders& o);

// What leads a row of the key.
enum class KeySample { kInterval, kMonofractal, kReference, kLogNormal, kFlagged };

struct KeyRow {
  std::string text;
  KeySample sample;
  std::size_t reference = 0;  // which, for a reference's row
};

// A curve's name at the end of its line.
struct OrderLabel {
  std::string text;
  std::size_t order = 0;
  PlotBox box;  // ink box
};

// Every place and size the figure of every order uses, in points.
struct OrdersLayout {
  TwoPanelFrame frame;  // first: the curves, second: the exponents
  bool sideBySide = true;
  bool keyOutside = false;         // under the exponents' numbers, not inside their panel
  std::vector<OrderLabel> labels;  // the orders named; none when the column holds not one
  RowBox key;                      // its box all 0 without rows
  std::vector<KeyRow> keyRows;     // empty: no key
};

// The layout of `page`'s orders (which must not be empty) and references on
// `style`'s page; the page's tables are not looked at.
OrdersLayout layOutOrders(const PlotPage& page, const PlotStyle& style, Canvas& c);

}  // namespace lagsf::lagfit::plotting
