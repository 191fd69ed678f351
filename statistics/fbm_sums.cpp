/*
 * Draws the lag sums of simulated fractional Brownian motion and hands them, one replicate at a
 * time, to a callback. fbmSumsMethod names the way that suits a request, and drawFbmSums carries
 * out whichever way it is given without checking the choice. Two of the ways spread their
 * replicates over threads, so the callback may run on several threads at once and out of order,
 * and should place results by replicate number.
 */
#include "statistics/fbm_sums.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "statistics/constants.h"
#include "statistics/fgn.h"
#include "statistics/normal_theory.h"
#include "statistics/resample_sums.h"
#include "statistics/spectral_sums.h"
#include "statistics/worker_threads.h"

namespace lagsf::stats {

FbmSums fbmSumsMethod(int points, int lastLag, double hurst, bool sharedNormals) {
  // Tested first, so the normal limit wins wherever it holds and the normals need not be shared.
  // Otherwise 100000 points up to lag 100 go to kLaw, while lag 101 or 99999 points go to kSeries.
  if (!sharedNormals && normalCurvesHold(points, hurst, lastLag)) return FbmSums::kNormalLimit;
  if (points >= kSumsLawPoints && lastLag <= kSumsLawLags) return FbmSums::kLaw;
  return FbmSums::kSeries;
}

namespace {

void drawFromSeries(int points, int lastLag, double hurst, int count, std::uint64_t seed,
                    int threads, const std::function<void(int, std::span<const float>, int)>& use) {
  const int pairs = (count + 1) / 2;
  // Built once and read by all threads, each transforming in its own workspace. It throws for
  // fewer than 2 points, since it needs at least one increment.
  const FgnSampler sampler(points - 1, hurst);
  runOnThreads(threads, [&](int t, const std::atomic<bool>& stop) {
    FgnSampler::Workspace workspace(sampler);
    std::vector<double> noise[2] = {std::vector<double>(points - 1),
                                    std::vector<double>(points - 1)};
    // Summed from 0 and kept as lagfit keeps a series of this length: to
    // single precision as lagsf does, or beyond the length lagsf takes to
    // double precision (resample_sums.h).
    const bool wide = points > kProgramPoints;
    std::vector<float> series(wide ? 0 : static_cast<std::size_t>(points));
    std::vector<double> wideSeries(wide ? static_cast<std::size_t>(points) : 0);
    std::vector<float> sums;
    // With 3 threads, thread 1 takes pairs 1, 4, 7. A stop is noticed between pairs, so a pair
    // already begun is finished.
    for (int p = t; p < pairs && !stop; p += threads) {
      StandardNormal normal(pairSeed(seed, static_cast<std::uint64_t>(p)));
      sampler.drawPair(normal, noise[0], noise[1], workspace);
      // For a count of 5 there are 3 pairs, and the last one yields replicate 4 and skips 5.
      for (int half = 0; half < 2 && 2 * p + half < count; ++half) {
        double value = 0.0;
        if (wide) {
          wideSeries[0] = 0.0;
          for (std::size_t i = 1; i < wideSeries.size(); ++i)
            wideSeries[i] = value += noise[half][i - 1];
          fitRangeLagSums(wideSeries, lastLag, sums);
        } else {
          series[0] = 0.0f;
          for (std::size_t i = 1; i < series.size(); ++i) {
            value += noise[half][i - 1];
            series[i] = static_cast<float>(value);
          }
          fitRangeLagSums(series, lastLag, sums);
        }
        // The span points into this thread's buffer, which the next replicate overwrites, so the
        // callback must copy what it wants to keep.
        use(2 * p + half, sums, t);
      }
    }
  });
}

void drawFromLaw(int points, int lastLag, double hurst, int count, std::uint64_t seed, int threads,
                 const std::function<void(int, std::span<const float>, int)>& use) {
  const int pairs = (count + 1) / 2;
  const SpectralLagSums law(points, lastLag, hurst);
  runOnThreads(threads, [&](int t, const std::atomic<bool>& stop) {
    std::vector<float> sums(static_cast<std::size_t>(lastLag));
    for (int p = t; p < pairs && !stop; p += threads) {
      StandardNormal normal(pairSeed(seed, static_cast<std::uint64_t>(p)));
      // Both halves read on from one stream, so replicate 2p + 1 depends on 2p having been drawn
      // just before it.
      for (int half = 0; half < 2 && 2 * p + half < count; ++half) {
        law.draw(normal, sums);
        use(2 * p + half, sums, t);
      }
    }
  });
}

}  // namespace

void drawFbmSums(int points, int lastLag, double hurst, int count, std::uint64_t seed, int threads,
                 FbmSums method, const std::function<void(int, std::span<const float>, int)>& use) {
  const int pairs = (count + 1) / 2;
  // Leaves before the clamp below, whose upper bound must not fall under 1. That clamp then gives
  // each thread at least one pair.
  if (pairs == 0) return;
  threads = std::clamp(threads, 1, pairs);
  switch (method) {
    case FbmSums::kSeries:
      drawFromSeries(points, lastLag, hurst, count, seed, threads, use);
      return;
    case FbmSums::kLaw:
      drawFromLaw(points, lastLag, hurst, count, seed, threads, use);
      return;
    case FbmSums::kNormalLimit:
      // The thread count plays no part here, so the callback is told thread 0 for each replicate.
      gaussianLagSums(points, lastLag, hurst, count, seed,
                      [&](int r, const std::vector<float>& sums) { use(r, sums, 0); });
      return;
  }
}

}  // namespace lagsf::stats
