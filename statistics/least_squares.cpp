// The least-squares line. See least_squares.h.
#include "statistics/least_squares.h"

namespace lagsf::stats {

// Takes two passes, since the second needs the finished means: x = 0, 1, 2 and y = 1, 3, 5 give
// means 1 and 3, then sxx = 2 and sxy = 4, so slope 2 and intercept 1.
LeastSquaresLine leastSquaresLine(std::span<const double> x, std::span<const double> y,
                                  std::span<const double> w) {
  const std::size_t n = x.size();
  auto weight = [&](std::size_t i) { return w.empty() ? 1.0 : w[i]; };
  LeastSquaresLine line;
  double sx = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    line.weightSum += weight(i);
    sx += weight(i) * x[i];
    sy += weight(i) * y[i];
  }
  // With no points this is 0 / 0, so the means are NaN; sxx stays 0 and the slope keeps its NaN.
  line.meanX = sx / line.weightSum;
  line.meanY = sy / line.weightSum;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = x[i] - line.meanX;
    const double dy = y[i] - line.meanY;
    line.sxx += weight(i) * dx * dx;
    line.sxy += weight(i) * dx * dy;
    line.syy += weight(i) * dy * dy;
  }
  if (line.spread()) {
    line.slope = line.sxy / line.sxx;
    line.intercept = line.meanY - line.slope * line.meanX;
  }
  return line;
}

}  // namespace lagsf::stats
