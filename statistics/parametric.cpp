#include "statistics/parametric.h"

#include <algorithm>
#include <cmath>

#include "statistics/fgn.h"
#include "statistics/resample_sums.h"
#include "statistics/summary.h"

namespace lagsf::stats {

ParametricResult parametricBootstrap(const FitRequest& request, double slope,
                                     const ParametricOptions& options,
                                     const std::function<void(int)>& progress) {
  const int length = *request.points;
  ParametricResult result;
  result.seed = options.seed;
  result.hurst = std::clamp(slope / 2, 0.01, 0.99);

  FgnSampler sampler(length - 1, result.hurst);
  StandardNormal normal(options.seed);
  std::vector<double> noise[2] = {std::vector<double>(length - 1), std::vector<double>(length - 1)};
  std::vector<float> series(length);
  std::vector<float> sums;
  std::vector<double> bends;
  for (int r = 0; r < options.resamples; ++r) {
    if (r % 2 == 0) sampler.drawPair(normal, noise[0], noise[1]);
    const std::vector<double>& steps = noise[r % 2];
    double value = 0.0;
    series[0] = 0.0f;
    for (int i = 1; i < length; ++i) {
      value += steps[i - 1];
      series[i] = static_cast<float>(value);
    }
    fitRangeLagSums(series, request.lastLag, sums);
    const FitPoints points = pointsFromSums(sums, request, length);
    if (points.lags.size() < 3) {
      ++result.dropped;
    } else {
      result.slopes.push_back(fitLine(points.x, points.y, points.w).slope);
      if (points.lags.size() == static_cast<std::size_t>(request.lastLag - request.firstLag + 1))
        result.curves.push_back(points.y);
      const double bend = bendOf(points.x, points.y, points.w).value();
      if (std::isfinite(bend)) bends.push_back(bend);
    }
    if (progress) progress(r + 1);
  }

  result.resamples = static_cast<int>(result.slopes.size());
  if (result.resamples >= 2) {
    result.mean = meanOf(result.slopes);
    result.sd = sdOf(result.slopes, result.mean);
    std::vector<double> sorted = result.slopes;
    std::sort(sorted.begin(), sorted.end());
    result.percentileLow = quantileOfSorted(sorted, 0.025);
    result.percentileHigh = quantileOfSorted(sorted, 0.975);
    // The resamples' deviations from the slope they were simulated with
    // (2 H*, which is the table's slope unless H* was kept inside its range)
    // stand for the table slope's deviation from the true one.
    const double simulated = 2 * result.hurst;
    result.ciLow = slope - (result.percentileHigh - simulated);
    result.ciHigh = slope - (result.percentileLow - simulated);
  }
  if (bends.size() >= 2) {
    result.bendMean = meanOf(bends);
    result.bendSd = sdOf(bends, result.bendMean);
  } else {
    result.bendMean = result.bendSd = NAN;
  }
  return result;
}

}  // namespace lagsf::stats
