#include "statistics/parametric.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "statistics/constants.h"
#include "statistics/fbm_sums.h"
#include "statistics/summary.h"

namespace lagsf::stats {
namespace {

// Draws the sums by `method`, and by simulating series if the law of
// another method cannot be formed (a covariance that rounding leaves short
// of positive semi-definite: none was seen); `restart` is told before the
// second try. Returns the method that served.
FbmSums drawSums(int points, int lastLag, double hurst, int count, std::uint64_t seed, int threads,
                 FbmSums method, const std::function<void()>& restart,
                 const std::function<void(int, std::span<const float>, int)>& use) {
  try {
    drawFbmSums(points, lastLag, hurst, count, seed, threads, method, use);
    return method;
  } catch (const std::domain_error&) {
    if (method == FbmSums::kSeries) throw;
  }
  restart();
  drawFbmSums(points, lastLag, hurst, count, seed, threads, FbmSums::kSeries, use);
  return FbmSums::kSeries;
}

}  // namespace

std::vector<std::vector<double>> simulatedCurves(int length, int lastLag, double hurst,
                                                 int resamples, std::uint64_t seed,
                                                 const std::function<void(int)>& progress,
                                                 int threads) {
  FitRequest request;
  request.firstLag = 1;
  request.lastLag = lastLag;
  request.points = length;
  std::vector<std::optional<std::vector<double>>> drawn(static_cast<std::size_t>(resamples));
  std::atomic<int> done = 0;
  drawSums(
      length, lastLag, hurst, resamples, seed, threads,
      fbmSumsMethod(length, lastLag, hurst, false),
      [&] {
        drawn.assign(drawn.size(), std::nullopt);
        done = 0;
      },
      [&](int r, std::span<const float> sums, int t) {
        FitPoints points = pointsFromSums(sums, request, length);
        if (points.lags.size() == static_cast<std::size_t>(lastLag)) drawn[r] = std::move(points.y);
        const int now = ++done;
        // The calling thread tells the count; the last word comes once
        // every thread is done.
        if (progress && t == 0 && now < resamples) progress(now);
      });
  if (progress) progress(resamples);
  std::vector<std::vector<double>> curves;
  for (std::optional<std::vector<double>>& curve : drawn)
    if (curve) curves.push_back(std::move(*curve));
  return curves;
}

namespace {

// Each resample's outcome in its slot, gathered in order.
struct Outcome {
  bool fitted = false;
  double slope = 0.0;
  double bend = NAN;
  std::optional<std::vector<double>> curve;
};

// The resamples' slopes, curves and bends gathered in order, and what the
// interval, the line check and the bend's z take from them.
void summarise(std::vector<Outcome>& outcomes, double slope, ParametricResult& result) {
  std::vector<double> bends;
  for (Outcome& o : outcomes) {
    if (!o.fitted) {
      ++result.dropped;
      continue;
    }
    result.slopes.push_back(o.slope);
    if (o.curve) result.curves.push_back(std::move(*o.curve));
    if (std::isfinite(o.bend)) bends.push_back(o.bend);
  }

  result.resamples = static_cast<int>(result.slopes.size());
  if (result.resamples >= 2) {
    result.mean = meanOf(result.slopes);
    result.sd = sdOf(result.slopes, result.mean);
    std::vector<double> sorted = result.slopes;
    std::sort(sorted.begin(), sorted.end());
    result.percentileLow = quantileOfSorted(sorted, kLowerQuantile);
    result.percentileHigh = quantileOfSorted(sorted, kUpperQuantile);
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
}

}  // namespace

ParametricResult parametricBootstrap(const FitRequest& request, double slope,
                                     const ParametricOptions& options,
                                     const std::function<void(int)>& progress) {
  const int length = *request.points;
  ParametricResult result;
  result.seed = options.seed;
  result.hurst = std::clamp(slope / 2, 0.01, 0.99);

  const int rangeLags = request.lastLag - request.firstLag + 1;
  std::vector<Outcome> outcomes(static_cast<std::size_t>(std::max(options.resamples, 0)));
  const auto fit = [&](int r, std::span<const float> lagSums) {
    const FitPoints points = pointsFromSums(lagSums, request, length);
    Outcome& o = outcomes[r];
    if (points.lags.size() >= 3) {
      o.fitted = true;
      o.slope = fitLine(points.x, points.y, points.w).slope;
      if (points.lags.size() == static_cast<std::size_t>(rangeLags)) o.curve = points.y;
      o.bend = bendOf(points.x, points.y, points.w).value();
    }
  };
  std::atomic<int> done = 0;
  const FbmSums method = drawSums(
      length, request.lastLag, result.hurst, options.resamples, options.seed, options.threads,
      fbmSumsMethod(length, request.lastLag, result.hurst, false),
      [&] {
        outcomes.assign(outcomes.size(), Outcome{});
        done = 0;
      },
      [&](int r, std::span<const float> lagSums, int t) {
        fit(r, lagSums);
        const int now = ++done;
        if (progress && t == 0 && now < options.resamples) progress(now);
      });
  result.normalTheory = method == FbmSums::kNormalLimit;
  result.drawnFromLaw = method == FbmSums::kLaw;
  if (progress && options.resamples > 0) progress(options.resamples);

  summarise(outcomes, slope, result);
  return result;
}

}  // namespace lagsf::stats
