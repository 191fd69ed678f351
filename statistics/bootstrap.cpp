// The moving-block bootstrap: rebuild, recompute the lag sums with the
// program's kernel, refit.
#include "statistics/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <boost/math/distributions/normal.hpp>

#include "statistics/constants.h"
#include "statistics/increments.h"
#include "statistics/parametric.h"
#include "statistics/resample_sums.h"
#include "statistics/summary.h"

namespace lagsf::stats {

// Lays randomly placed runs of the series' increments end to end, refits the line to each rebuilt
// series and summarises the slopes. bootstrapSlope takes the run length from the options, or from
// defaultBlock when that is not positive. One generator serves every resample in turn, so each
// one's draws depend on those before it.
int defaultBlock(int seriesLength, int lastLag) {
  const int increments = seriesLength - 1;
  int block = std::max(lastLag, static_cast<int>(std::ceil(std::cbrt(increments))));
  // For 1001 values and lastLag 300, the 1000 increments cap the block at 250. Below four
  // increments the quarter is 0, which the next line lifts to 1.
  block = std::min(block, increments / 4);
  return std::max(block, 1);
}

int largestBlock(int seriesLength) {
  return seriesLength - 2;
}

BootstrapResult bootstrapSlope(std::span<const float> series, const FitRequest& request,
                               double centre, const BootstrapOptions& options,
                               const std::function<void(int)>& progress) {
  const int length = static_cast<int>(series.size());
  const int increments = length - 1;
  BootstrapResult result;
  result.block = options.block > 0 ? options.block : defaultBlock(length, request.lastLag);
  result.seed = options.seed;
  result.z = boost::math::quantile(boost::math::normal(), kUpperQuantile);

  const std::vector<double> steps = presentIncrements(series);
  std::vector<float> rebuilt(length);
  std::vector<float> sums;
  std::mt19937_64 random(options.seed);
  // The last start is increments - block, so steps[start + i] stays in range: 10 increments and
  // block 4 give starts 0 to 6.
  const std::uint64_t starts =
      static_cast<std::uint64_t>(increments) - static_cast<std::uint64_t>(result.block) + 1;

  for (int r = 0; r < options.resamples; ++r) {
    // Summed in double, so that the rounding of each stored float does not carry into later
    // values.
    double value = series[0];
    rebuilt[0] = series[0];
    int filled = 0;
    while (filled < increments) {
      // The modulo's bias is below 2^-48 for any series lagsf reads.
      const int start = static_cast<int>(random() % starts);
      // The last block is cut to fit: 10 increments in blocks of 4 take 4, 4 and 2.
      const int take = std::min(result.block, increments - filled);
      for (int i = 0; i < take; ++i) {
        value += steps[start + i];
        rebuilt[filled + i + 1] = static_cast<float>(value);
      }
      filled += take;
    }
    fitRangeLagSums(rebuilt, request.lastLag, sums);
    const FitPoints points = pointsFromSums(sums, request, length);
    if (points.lags.size() < 3) {
      ++result.dropped;
    } else {
      result.slopes.push_back(fitLine(points.x, points.y, points.w).slope);
    }
    if (progress) progress(r + 1);
  }

  result.resamples = static_cast<int>(result.slopes.size());
  // With fewer than two slopes the summary fields keep their zeros.
  if (result.resamples >= 2) {
    result.mean = meanOf(result.slopes);
    result.sd = sdOf(result.slopes, result.mean);
    double sc = 0.0;
    for (double s : result.slopes)
      sc += (s - centre) * (s - centre);
    result.spread = std::sqrt(sc / result.resamples);
    // A copy is sorted, so result.slopes stays in resample order.
    std::vector<double> sorted = result.slopes;
    std::sort(sorted.begin(), sorted.end());
    result.percentileLow = quantileOfSorted(sorted, kLowerQuantile);
    result.percentileHigh = quantileOfSorted(sorted, kUpperQuantile);
  }
  return result;
}

}  // namespace lagsf::stats
