// The plot's geometry: the tests of boxes and segments (see the header).
#include "tools/lagfit/plot_geometry.h"

#include <algorithm>

namespace lagsf::lagfit::plotting {

bool overlaps(const PlotBox& a, const PlotBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const PlotBox& inner, const PlotBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Shrinking by more than half a side swaps the edges; `inside` then finds no ordinary box within
// the result.
PlotBox grown(const PlotBox& b, double by) {
  return {b.left - by, b.top - by, b.right + by, b.bottom + by};
}

bool holds(const PlotBox& b, double x, double y) {
  return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// The segment is clipped against the box's four sides in turn.
bool crosses(const PlotBox& b, double x0, double y0, double x1, double y1) {
  // t0 to t1 is the stretch of the segment, as fractions of its length, still within the sides
  // tested. For a box 0 to 10 wide, a level segment from x = -5 to 15 keeps 0.25 to 0.75.
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {x0 - b.left, b.right - x0, y0 - b.top, b.bottom - y0};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: either wholly outside it or not limited by it, and dividing by zero
    // is avoided.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

PlacedPanel placed(const Frame& f) {
  return {f.box(), f.x.lo, f.x.hi, f.y.lo, f.y.hi};
}

}  // namespace lagsf::lagfit::plotting
