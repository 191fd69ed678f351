#include "statistics/parametric.h"

#include <algorithm>
#include <cmath>

#include "statistics/fgn.h"
#include "statistics/resample_sums.h"
#include "statistics/summary.h"

namespace lagsf::stats {
namespace {

// Successive fBm series of one length and exponent from one seed: pairs of
// fGn increment vectors by circulant embedding, summed from 0 and stored to
// single precision as lagsf keeps a series.
class FbmSeries {
 public:
  FbmSeries(int length, double hurst, std::uint64_t seed)
      : sampler_(length - 1, hurst),
        normal_(seed),
        noise_{std::vector<double>(length - 1), std::vector<double>(length - 1)},
        series_(length) {}

  const std::vector<float>& next() {
    if (drawn_ % 2 == 0) sampler_.drawPair(normal_, noise_[0], noise_[1]);
    const std::vector<double>& steps = noise_[drawn_ % 2];
    ++drawn_;
    double value = 0.0;
    series_[0] = 0.0f;
    for (std::size_t i = 1; i < series_.size(); ++i) {
      value += steps[i - 1];
      series_[i] = static_cast<float>(value);
    }
    return series_;
  }

 private:
  FgnSampler sampler_;
  StandardNormal normal_;
  std::vector<double> noise_[2];
  std::vector<float> series_;
  long drawn_ = 0;
};

}  // namespace

std::vector<std::vector<double>> simulatedCurves(int length, int lastLag, double hurst,
                                                 int resamples, std::uint64_t seed,
                                                 const std::function<void(int)>& progress) {
  FbmSeries fbm(length, hurst, seed);
  FitRequest request;
  request.firstLag = 1;
  request.lastLag = lastLag;
  request.points = length;
  std::vector<float> sums;
  std::vector<std::vector<double>> curves;
  for (int r = 0; r < resamples; ++r) {
    fitRangeLagSums(fbm.next(), lastLag, sums);
    FitPoints points = pointsFromSums(sums, request, length);
    if (points.lags.size() == static_cast<std::size_t>(lastLag))
      curves.push_back(std::move(points.y));
    if (progress) progress(r + 1);
  }
  return curves;
}

ParametricResult parametricBootstrap(const FitRequest& request, double slope,
                                     const ParametricOptions& options,
                                     const std::function<void(int)>& progress) {
  const int length = *request.points;
  ParametricResult result;
  result.seed = options.seed;
  result.hurst = std::clamp(slope / 2, 0.01, 0.99);

  FbmSeries fbm(length, result.hurst, options.seed);
  std::vector<float> sums;
  std::vector<double> bends;
  for (int r = 0; r < options.resamples; ++r) {
    fitRangeLagSums(fbm.next(), request.lastLag, sums);
    const FitPoints points = pointsFromSums(sums, request, length);
    if (points.lags.size() < 3) {
      ++result.dropped;
    } else {
      result.slopes.push_back(fitLine(points.x, points.y, points.w).slope);
      const int rangeLags = request.lastLag - request.firstLag + 1;
      if (points.lags.size() == static_cast<std::size_t>(rangeLags))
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
