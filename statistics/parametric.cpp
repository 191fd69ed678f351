#include "statistics/parametric.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "statistics/constants.h"
#include "statistics/fgn.h"
#include "statistics/normal_theory.h"
#include "statistics/resample_sums.h"
#include "statistics/summary.h"
#include "statistics/worker_threads.h"

namespace lagsf::stats {
namespace {

// Draws `count` fBm series of `length` points at `hurst` and hands each to
// `use(index, series, thread)`: series 2p and 2p + 1 are the two samples of
// pair p, drawn from pair p's own stream (pairSeed), summed from 0 and kept
// to single precision as lagsf keeps a series. Thread t of `threads` draws
// pairs t, t + threads, ..., so what series i is does not depend on the
// count. The first exception a thread meets is rethrown here.
void drawFbmSeries(int length, double hurst, int count, std::uint64_t seed, int threads,
                   const std::function<void(int, const std::vector<float>&, int)>& use) {
  const int pairs = (count + 1) / 2;
  if (pairs == 0) return;
  threads = std::clamp(threads, 1, pairs);
  const FgnSampler sampler(length - 1, hurst);
  runOnThreads(threads, [&](int t, const std::atomic<bool>& stop) {
    FgnSampler::Workspace workspace(sampler);
    std::vector<double> noise[2] = {std::vector<double>(length - 1),
                                    std::vector<double>(length - 1)};
    std::vector<float> series(length);
    for (int p = t; p < pairs && !stop; p += threads) {
      StandardNormal normal(pairSeed(seed, static_cast<std::uint64_t>(p)));
      sampler.drawPair(normal, noise[0], noise[1], workspace);
      for (int half = 0; half < 2 && 2 * p + half < count; ++half) {
        double value = 0.0;
        series[0] = 0.0f;
        for (std::size_t i = 1; i < series.size(); ++i) {
          value += noise[half][i - 1];
          series[i] = static_cast<float>(value);
        }
        use(2 * p + half, series, t);
      }
    }
  });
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
  std::vector<std::vector<float>> sums(static_cast<std::size_t>(std::max(threads, 1)));
  std::atomic<int> done = 0;
  drawFbmSeries(length, hurst, resamples, seed, threads,
                [&](int r, const std::vector<float>& series, int t) {
                  fitRangeLagSums(series, lastLag, sums[t]);
                  FitPoints points = pointsFromSums(sums[t], request, length);
                  if (points.lags.size() == static_cast<std::size_t>(lastLag))
                    drawn[r] = std::move(points.y);
                  const int now = ++done;
                  // The calling thread tells the count; the last word comes
                  // once every thread is done.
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
  std::vector<std::vector<float>> sums(static_cast<std::size_t>(std::max(options.threads, 1)));
  std::atomic<int> done = 0;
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
  result.normalTheory = normalCurvesHold(length, result.hurst, request.lastLag);
  if (result.normalTheory) {
    // A vector of lastLag values per resample, drawn in a blink: no progress.
    // A covariance that rounding leaves short of positive definite (none
    // was seen) is simulated instead.
    try {
      gaussianLagSums(length, request.lastLag, result.hurst, options.resamples, options.seed,
                      [&](int r, const std::vector<float>& lagSums) { fit(r, lagSums); });
    } catch (const std::domain_error&) {
      result.normalTheory = false;
      outcomes.assign(outcomes.size(), Outcome{});
    }
  }
  if (!result.normalTheory) {
    drawFbmSeries(length, result.hurst, options.resamples, options.seed, options.threads,
                  [&](int r, const std::vector<float>& series, int t) {
                    fitRangeLagSums(series, request.lastLag, sums[t]);
                    fit(r, sums[t]);
                    const int now = ++done;
                    if (progress && t == 0 && now < options.resamples) progress(now);
                  });
  }
  if (progress && options.resamples > 0) progress(options.resamples);

  summarise(outcomes, slope, result);
  return result;
}

}  // namespace lagsf::stats
