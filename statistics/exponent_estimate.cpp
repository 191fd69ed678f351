#include "statistics/exponent_estimate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "statistics/fgn.h"
#include "statistics/gls_slope.h"
#include "statistics/normal_theory.h"
#include "statistics/resample_sums.h"

namespace lagsf::stats {

namespace {

// The simulated test inversion of `observed` over series of `points`
// values: each simulated series' increments summed into the series lagsf
// would keep (single precision), its sums over lags 1..lastLag by lagsf's
// kernel, and `statistic` of those sums. One series and one set of sums
// per thread; `statistic` must be safe to call from several threads at once.
// The progress is told from the calling thread, its last word once every
// thread is done.
exponent::InversionResult invertOnLagSums(
    double observed, int points, int lastLag, double centre, double hurstSe,
    const TestInversion& run, const std::function<void(int, int)>& progress, int threads,
    const std::function<double(std::span<const float>)>& statistic) {
  std::atomic<int> done = 0;
  const int expected = 3 * run.replicates;
  const exponent::StatisticMaker makeStatistic = [&](int thread) {
    auto series = std::make_shared<std::vector<float>>(static_cast<std::size_t>(points));
    auto sums = std::make_shared<std::vector<float>>();
    return [&, thread, series, sums](std::span<const double> increments) {
      double value = 0.0;
      (*series)[0] = 0.0f;
      for (std::size_t i = 1; i < series->size(); ++i) {
        value += increments[i - 1];
        (*series)[i] = static_cast<float>(value);
      }
      fitRangeLagSums(*series, lastLag, *sums);
      const int now = ++done;
      if (progress && thread == 0) progress(now, std::max(now + 1, expected));
      return statistic(*sums);
    };
  };
  exponent::InversionOptions options;
  options.replicates = run.replicates;
  options.seed = run.seed;
  options.threads = threads;
  exponent::InversionResult result =
      exponent::invertSlopeTest(observed, points, centre, hurstSe, makeStatistic, options);
  if (progress) progress(done, done);
  return result;
}

}  // namespace

int exponentLags(int tableLastLag, int points) {
  return std::min({20, points / 20, tableLastLag});
}

std::optional<ExponentFit> fitExponent(const Table& table, int points, int resamples,
                                       std::uint64_t seed,
                                       const std::function<void(int, int)>& progress, int threads) {
  const int lags = exponentLags(table.lastLag(), points);
  if (lags < 3) return std::nullopt;
  std::vector<double> sums(static_cast<std::size_t>(lags));
  for (int k = 1; k <= lags; ++k) {
    const TableLine& line = table.lines[k - 1];
    if (line.infinite) return std::nullopt;
    sums[k - 1] = portableExp(line.lnSum);
  }

  ExponentFit fit;
  fit.lags = lags;
  fit.seed = seed;
  fit.replicates = resamples + resamples % 2;
  exponent::MeanSquareGls gls(points, lags);
  fit.slope = gls.fit(exponent::meanSquares(sums, points, lags));
  const double hurst = std::clamp(fit.slope / 2, 0.005, 0.995);
  fit.slopeSe = std::sqrt(gls.slopeVariance(hurst));

  // A long series whose whole interval lies where the estimate is near
  // normal needs no simulation: the inversion under its normal law.
  if (points >= kNormalTheoryPoints && std::isfinite(fit.slope)) {
    exponent::InversionResult normal = exponent::invertNormalTest(
        fit.slope, [&](double h) { return std::sqrt(gls.slopeVariance(h)); });
    if (!normal.pastLow && !normal.pastHigh && normalTheoryHolds(points, normal.high)) {
      fit.inversion = std::move(normal);
      return fit;
    }
  }

  fit.inversion = invertOnLagSums(fit.slope, points, lags, hurst, fit.slopeSe / 2, fit, progress,
                                  threads, [&](std::span<const float> lagSums) {
                                    const std::vector<double> wide(lagSums.begin(), lagSums.end());
                                    return gls.fit(exponent::meanSquares(wide, points, lags));
                                  });
  return fit;
}

TestInversion invertRangeSlope(const FitRequest& request, double slope, double slopeSd,
                               int resamples, std::uint64_t seed,
                               const std::function<void(int, int)>& progress, int threads) {
  const int points = *request.points;
  TestInversion result;
  result.seed = seed;
  result.replicates = resamples + resamples % 2;
  const exponent::InversionOptions model;  // the range of H simulated
  const double hurst = std::clamp(slope / 2, model.lowest, model.highest);
  result.inversion =
      invertOnLagSums(slope, points, request.lastLag, hurst, slopeSd / 2, result, progress, threads,
                      [&](std::span<const float> lagSums) {
                        const FitPoints p = pointsFromSums(lagSums, request, points);
                        return p.lags.size() >= 3 ? fitLine(p.x, p.y, p.w).slope : INFINITY;
                      });
  return result;
}

}  // namespace lagsf::stats
