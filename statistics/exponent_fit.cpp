/*
 * Fits the scaling slope of a table's lag sums and finds the interval of H that belongs to it by
 * test inversion. fitExponent turns the logged sums back into plain ones, fits them by generalised
 * least squares, then takes the interval from the normal law where that holds and from simulated
 * series elsewhere. invertRangeSlope is given a slope already fitted and goes straight to
 * simulation. Both hand invertSlopeTest a maker that builds one statistic per thread, and the
 * statistics add to a shared atomic count that feeds the progress.
 */
#include "statistics/exponent_fit.h"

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

// The division drops the fraction: 250 points and a table up to lag 300 give min(20, 12, 300) =
// 12. At 59 points it gives 2, too few for fitExponent, so 60 is the shortest series it fits.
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
    // The mean squares need a finite sum at each lag from 1 to K, so one infinite line gives up
    // the whole fit rather than leaving a gap.
    if (line.infinite) return std::nullopt;
    sums[k - 1] = portableExp(line.lnSum);
  }

  ExponentFit fit;
  fit.lags = lags;
  fit.seed = seed;
  // Rounded up to even, so 999 becomes 1000.
  fit.replicates = resamples + resamples % 2;
  exponent::MeanSquareGls gls(points, lags);
  fit.slope = gls.fit(exponent::meanSquares(sums, points, lags));
  // The slope is 2H, and noise can carry it outside 0 to 2. The clamp keeps the H given to the
  // model strictly between 0 and 1, while fit.slope itself stays as fitted.
  const double hurst = std::clamp(fit.slope / 2, 0.005, 0.995);
  fit.slopeSe = std::sqrt(gls.slopeVariance(hurst));

  exponent::InversionOptions options;
  options.replicates = fit.replicates;
  options.seed = seed;
  options.threads = threads;
  // A long series whose whole interval lies where the estimate is near
  // normal needs no simulation: the inversion under its normal law.
  if (points >= kNormalTheoryPoints && std::isfinite(fit.slope)) {
    exponent::InversionResult normal = exponent::invertNormalTest(
        fit.slope, [&](double h) { return std::sqrt(gls.slopeVariance(h)); }, options);
    // An interval cut off at either end is not accepted from this route. The upper end alone is
    // tested because the normal law fails towards high H.
    if (!normal.pastLow && !normal.pastHigh && normalTheoryHolds(points, normal.high)) {
      fit.inversion = std::move(normal);
      return fit;
    }
  }

  // One simulated series' estimate: its increments summed into the series
  // lagsf would keep (single precision), its sums over lags 1..K by lagsf's
  // kernel, and the same fit. One per thread, each with its own memory; the
  // progress is told from the calling thread.
  std::atomic<int> done = 0;
  const int expected = 3 * fit.replicates;
  // The buffers are held by shared pointers copied into the returned function, so they outlive
  // this call and are reused from one series to the next.
  const exponent::StatisticMaker makeStatistic = [&](int thread) {
    auto series = std::make_shared<std::vector<float>>(static_cast<std::size_t>(points));
    auto simulatedSums = std::make_shared<std::vector<float>>();
    auto wide = std::make_shared<std::vector<double>>(static_cast<std::size_t>(lags));
    return [&, thread, series, simulatedSums, wide](std::span<const double> increments) {
      double value = 0.0;
      (*series)[0] = 0.0f;
      for (std::size_t i = 1; i < series->size(); ++i) {
        value += increments[i - 1];
        (*series)[i] = static_cast<float>(value);
      }
      fitRangeLagSums(*series, lags, *simulatedSums);
      for (int k = 0; k < lags; ++k)
        (*wide)[k] = (*simulatedSums)[k];
      // All threads count but only thread 0 reports, so the told numbers may skip. With 1000
      // replicates the total stays 3000 up to count 2999, then keeps one ahead (3001 at 3000), so
      // it never looks finished early.
      const int now = ++done;
      // The calling thread tells the count; the last word is said below,
      // once every thread is done.
      if (progress && thread == 0) progress(now, std::max(now + 1, expected));
      // All threads call the same gls object, so its fit must stay free of unguarded shared state.
      return gls.fit(exponent::meanSquares(*wide, points, lags));
    };
  };
  // The standard error is halved because the inversion works in H and the slope is 2H.
  fit.inversion =
      exponent::invertSlopeTest(fit.slope, points, hurst, fit.slopeSe / 2, makeStatistic, options);
  if (progress) progress(done, done);
  return fit;
}

RangeInversion invertRangeSlope(const FitRequest& request, double slope, double slopeSd,
                                int resamples, std::uint64_t seed,
                                const std::function<void(int, int)>& progress, int threads) {
  // request.points must be set, as it is read unchecked.
  const int points = *request.points;
  RangeInversion result;
  result.seed = seed;
  result.replicates = resamples + resamples % 2;
  std::atomic<int> done = 0;
  const int expected = 3 * result.replicates;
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
      fitRangeLagSums(*series, request.lastLag, *sums);
      const FitPoints p = pointsFromSums(*sums, request, points);
      const int now = ++done;
      if (progress && thread == 0) progress(now, std::max(now + 1, expected));
      // Infinity lies above any finite slope, so a series with too few usable lags still counts as
      // a replicate instead of being dropped.
      return p.lags.size() >= 3 ? fitLine(p.x, p.y, p.w).slope : INFINITY;
    };
  };
  exponent::InversionOptions options;
  options.replicates = result.replicates;
  options.seed = seed;
  options.threads = threads;
  // Keeps the centre of the search within the range of H that the inversion simulates.
  const double hurst = std::clamp(slope / 2, options.lowest, options.highest);
  result.inversion =
      exponent::invertSlopeTest(slope, points, hurst, slopeSd / 2, makeStatistic, options);
  if (progress) progress(done, done);
  return result;
}

}  // namespace lagsf::stats
