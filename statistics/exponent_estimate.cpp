#include "statistics/exponent_estimate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "statistics/fbm_sums.h"
#include "statistics/fgn.h"
#include "statistics/gls_slope.h"
#include "statistics/normal_theory.h"
#include "statistics/resample_sums.h"

namespace lagsf::stats {

namespace {

// The simulated test inversion of `observed` over replicates of `points`
// values: each replicate's sums over lags 1..lastLag (fbm_sums.h: drawn from
// their law for a long series, else from a simulated series as lagsf would
// keep it), and `statistic` of those sums, which must be safe to call from
// several threads at once. The progress is told from the calling thread,
// its last word once every thread is done.
exponent::InversionResult invertOnLagSums(
    double observed, int points, int lastLag, double centre, double hurstSe,
    const TestInversion& run, const std::function<void(int, int)>& progress, int threads,
    const std::function<double(std::span<const float>)>& statistic) {
  std::atomic<int> done = 0;
  const int expected = 3 * run.replicates;
  const exponent::SumsStatisticMaker makeStatistic = [&](int thread) {
    return [&, thread](std::span<const float> sums) {
      const int now = ++done;
      if (progress && thread == 0) progress(now, std::max(now + 1, expected));
      return statistic(sums);
    };
  };
  exponent::InversionOptions options;
  options.replicates = run.replicates;
  options.seed = run.seed;
  options.threads = threads;
  const FbmSums method = fbmSumsMethod(points, lastLag, centre, true);
  exponent::InversionResult result;
  try {
    result = exponent::invertSumsTest(observed, points, lastLag, centre, hurstSe, makeStatistic,
                                      method, options);
  } catch (const std::domain_error&) {
    // A law that rounding leaves short of a covariance (none was seen): the
    // series are simulated instead.
    if (method == FbmSums::kSeries) throw;
    done = 0;
    result = exponent::invertSumsTest(observed, points, lastLag, centre, hurstSe, makeStatistic,
                                      FbmSums::kSeries, options);
  }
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
