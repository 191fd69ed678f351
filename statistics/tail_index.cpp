// Hill's estimate of the increments' tail index. See tail_index.h.
#include "statistics/tail_index.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "statistics/fgn.h"

namespace lagsf::stats {

// Measures how quickly the largest increments fall towards a threshold value among them. A series
// and ready-made increments have separate samplers, which keep the same kind of values, so both
// can feed the one estimator. The caller chooses k, usually from the sample's size after zeros and
// gaps are dropped.
int defaultTailCount(std::size_t increments) {
  const int root = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(increments))));
  // A sample of 50 has root 8 and is raised to 10, one of 1,000 gets 32, and one of 8 is held to 7
  // so that a threshold value remains.
  return std::min(std::max(10, root), static_cast<int>(increments) - 1);
}

std::vector<double> tailSampleOfIncrements(std::span<const double> increments) {
  std::vector<double> sample;
  sample.reserve(increments.size());
  for (double d : increments) {
    const double v = std::fabs(d);
    if (std::isfinite(v) && v > 0) sample.push_back(v);
  }
  return sample;
}

std::vector<double> tailSample(std::span<const double> x) {
  std::vector<double> sample;
  sample.reserve(x.size());
  // Written as i + 1 < size because size - 1 would wrap round on an empty series.
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    const double v = std::fabs(x[i + 1] - x[i]);
    if (std::isfinite(v) && v > 0) sample.push_back(v);
  }
  return sample;
}

TailIndex hillEstimate(std::vector<double> sample, int count) {
  if (count < 2 || static_cast<std::size_t>(count) + 1 > sample.size())
    throw std::invalid_argument(
        "hillTailIndex: needs 2 <= k < the " + std::to_string(sample.size()) +
        " non-zero increments without a gap; k is " + std::to_string(count));
  // The k largest before position k, the (k + 1)-th at it.
  std::nth_element(sample.begin(), sample.begin() + count, sample.end(), std::greater<double>());
  const double threshold = sample[static_cast<std::size_t>(count)];
  double sum = 0;
  for (int i = 0; i < count; ++i)
    sum += portableLog(sample[static_cast<std::size_t>(i)] / threshold);
  TailIndex t;
  t.count = count;
  t.increments = static_cast<int>(sample.size());
  // The sum is 0 when the k largest all equal the threshold; infinity then marks that no tail was
  // measured.
  t.alpha = sum > 0 ? static_cast<double>(count) / sum : INFINITY;
  return t;
}

TailIndex hillTailIndex(std::span<const double> x, int count) {
  return hillEstimate(tailSample(x), count);
}

}  // namespace lagsf::stats
