#include "statistics/exponent_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "statistics/fgn.h"
#include "statistics/gls_slope.h"
#include "statistics/resample_sums.h"

namespace lagsf::stats {

int exponentLags(int tableLastLag, int points) {
  return std::min({20, points / 20, tableLastLag});
}

std::optional<ExponentFit> fitExponent(const Table& table, int points, int resamples,
                                       std::uint64_t seed,
                                       const std::function<void(int, int)>& progress) {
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

  // One simulated series' estimate: its increments summed into the series
  // lagsf would keep (single precision), its sums over lags 1..K by lagsf's
  // kernel, and the same fit.
  std::vector<float> series(static_cast<std::size_t>(points));
  std::vector<float> simulatedSums;
  std::vector<double> wide(static_cast<std::size_t>(lags));
  int done = 0;
  const exponent::SlopeStatistic statistic = [&](std::span<const double> increments) {
    double value = 0.0;
    series[0] = 0.0f;
    for (std::size_t i = 1; i < series.size(); ++i) {
      value += increments[i - 1];
      series[i] = static_cast<float>(value);
    }
    fitRangeLagSums(series, lags, simulatedSums);
    for (int k = 0; k < lags; ++k)
      wide[k] = simulatedSums[k];
    ++done;
    if (progress) progress(done, std::max(done, 3 * fit.replicates));
    return gls.fit(exponent::meanSquares(wide, points, lags));
  };
  exponent::InversionOptions options;
  options.replicates = fit.replicates;
  options.seed = seed;
  fit.inversion =
      exponent::invertSlopeTest(fit.slope, points, hurst, fit.slopeSe / 2, statistic, options);
  return fit;
}

}  // namespace lagsf::stats
