// Summaries of resampled estimates. See summary.h.
#include "statistics/summary.h"

#include <algorithm>
#include <cmath>

namespace lagsf::stats {

double quantileOfSorted(const std::vector<double>& sorted, double p) {
  // With 200 values, p = 0.025 gives pos 4.975, so the result lies 97.5 % of the way from
  // sorted[4] to sorted[5].
  const double pos = p * static_cast<double>(sorted.size() - 1);
  const std::size_t i = static_cast<std::size_t>(std::floor(pos));
  // At p = 1, i is already the last index; the cap keeps j inside the vector.
  const std::size_t j = std::min(i + 1, sorted.size() - 1);
  return sorted[i] + (pos - static_cast<double>(i)) * (sorted[j] - sorted[i]);
}

double meanOf(const std::vector<double>& v) {
  double s = 0;
  for (double x : v)
    s += x;
  return s / static_cast<double>(v.size());
}

double sdOf(const std::vector<double>& v, double mean) {
  double s = 0;
  for (double x : v)
    s += (x - mean) * (x - mean);
  // A single value equal to `mean` gives 0 / 0, a NaN.
  return std::sqrt(s / static_cast<double>(v.size() - 1));
}

}  // namespace lagsf::stats
