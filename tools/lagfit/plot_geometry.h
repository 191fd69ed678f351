// The plot's geometry: a data range, a frame that maps data onto a rectangle
// of the page, and the tests of boxes and segments against each other that
// the layout places text with.
//
// Pure arithmetic on points (1/72 inch, y downwards): it never measures or
// draws text and never touches cairo.
#pragma once

#include <algorithm>
#include <cmath>

#include "tools/lagfit/plot.h"

namespace lagsf::lagfit::plotting {

// A data range taken in value by value; empty (lo > hi) until a finite one
// comes.
struct Range {
  double lo = INFINITY, hi = -INFINITY;
  // A value that is not finite is passed over.
  void add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Widened by `fraction` of its span on each side. An empty range becomes
  // [0, 1] and one narrower than 1e-9 is widened to a span of 1 first, so
  // that a padded range always has a span to divide by.
  void pad(double fraction) {
    if (!(lo <= hi)) lo = 0.0, hi = 1.0;
    if (hi - lo < 1e-9) lo -= 0.5, hi += 0.5;
    const double p = (hi - lo) * fraction;
    lo -= p;
    hi += p;
  }
};

// A frame maps data coordinates onto a rectangle of the page. Its ranges
// must have a span (padded, see Range::pad): px and py divide by it.
struct Frame {
  double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
  Range x, y;
  double px(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * width; }
  double py(double v) const { return top + height - (v - y.lo) / (y.hi - y.lo) * height; }
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  PlotBox box() const { return {left, top, right(), bottom()}; }
};

// Whether two boxes share any area (touching edges do not).
bool overlaps(const PlotBox& a, const PlotBox& b);
// Whether `inner` lies wholly within `outer`, edges included.
bool inside(const PlotBox& inner, const PlotBox& outer);
// The box grown by `by` on every side (shrunk for a negative `by`).
PlotBox grown(const PlotBox& b, double by);
// Whether the point (x, y) lies in the box, edges included.
bool holds(const PlotBox& b, double x, double y);
// Whether the segment (x0, y0)-(x1, y1) passes through the box; a segment
// of no length is a point.
bool crosses(const PlotBox& b, double x0, double y0, double x1, double y1);

// What the drawing record keeps of a frame: its box and its data range.
PlacedPanel placed(const Frame& f);

}  // namespace lagsf::lagfit::plotting
