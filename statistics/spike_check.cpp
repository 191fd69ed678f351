// The spike check. See spike_check.h.
#include "statistics/spike_check.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "statistics/increments.h"

namespace lagsf::stats {
namespace {

// Taken by value because nth_element reorders it; `v` must not be empty, since v[n / 2] is read
// unchecked.
double median(std::vector<double> v) {
  const std::size_t n = v.size();
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2), v.end());
  const double upper = v[n / 2];
  if (n % 2 == 1) return upper;
  // nth_element leaves nothing above `upper` before it, so the largest there is the other middle
  // value: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
  return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2)) + upper) / 2;
}

}  // namespace

SpikeCheck checkSpikes(std::span<const float> series, double threshold) {
  if (series.size() < 3) throw std::invalid_argument("checkSpikes: needs at least 3 values");
  std::vector<double> steps = presentIncrements(series);
  SpikeCheck out;
  if (steps.size() < 2) return out;
  const double centre = median(steps);
  for (double& d : steps)
    d = std::fabs(d - centre);
  out.scale = 1.4826 * median(steps);
  // Negated so that a NaN scale returns here too.
  if (!(out.scale > 0)) return out;
  for (std::size_t i = 1; i + 1 < series.size(); ++i) {
    const double before = static_cast<double>(series[i]) - series[i - 1];
    const double after = static_cast<double>(series[i]) - series[i + 1];
    // Both differences point outwards from the value, so a peak or trough gives equal signs: 0,
    // 50, 1 gives 50 and 49, while the step 0, 50, 50 gives 50 and 0 and is skipped.
    if (!std::isfinite(before) || !std::isfinite(after) || (before > 0) != (after > 0)) continue;
    // The smaller departure decides, so both must pass the threshold.
    const double size = std::min(std::fabs(before), std::fabs(after)) / out.scale;
    if (size <= threshold) continue;
    ++out.count;
    out.largest = std::max(out.largest, size);
    if (out.at.size() < 5) out.at.push_back(static_cast<int>(i) + 1);
  }
  out.warns = out.count > 0;
  return out;
}

}  // namespace lagsf::stats
