// The moving-block bootstrap: rebuild, recompute the lag sums with the
// program's kernel, refit.
#include "tools/lagfit/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <boost/math/distributions/normal.hpp>

#include "numeric/lag_kernels.h"

namespace lagsf::lagfit {

// With 5000 points and a last lag of 100, the cube root of 4999 rounds up to 18, so the block is
// 100, under the cap of 1249. With 101 points and a last lag of 50 the cap wins and gives 25.
// Below 4 increments the cap is 0, so the final maximum keeps the block at 1.
int defaultBlock(int seriesLength, int lastLag) {
  const int increments = seriesLength - 1;
  int block = std::max(lastLag, static_cast<int>(std::ceil(std::cbrt(increments))));
  block = std::min(block, increments / 4);
  return std::max(block, 1);
}

BootstrapResult bootstrapSlope(std::span<const float> series, const FitRequest& request,
                               double centre, const BootstrapOptions& options) {
  const int length = static_cast<int>(series.size());
  const int increments = length - 1;
  BootstrapResult result;
  result.block = options.block > 0 ? options.block : defaultBlock(length, request.lastLag);
  result.z = boost::math::quantile(boost::math::normal(), 0.975);

  std::vector<double> steps(increments);
  for (int i = 0; i < increments; ++i) {
    steps[i] = static_cast<double>(series[i + 1]) - static_cast<double>(series[i]);
  }
  // The kernel's contract is a whole series buffer; positions past the
  // length stay 0.0 and are never summed.
  std::vector<float> rebuilt(kSeriesCapacity, 0.0f);
  std::vector<float> sums(kLagCount);
  std::vector<double> x, y, w;
  std::mt19937_64 random(options.seed);
  // The highest start still leaves a full block: 4999 increments in blocks of 100 give starts 0 to
  // 4899. This is why the block must be shorter than the series.
  const std::uint64_t starts = static_cast<std::uint64_t>(increments - result.block + 1);

  for (int r = 0; r < options.resamples; ++r) {
    double value = series[0];
    rebuilt[0] = series[0];
    int filled = 0;
    while (filled < increments) {
      // The modulo's bias is below 2^-48 for any series lagsf reads.
      const int start = static_cast<int>(random() % starts);
      // The last block is cut to fit: 4999 increments take 49 blocks of 100 and one of 99.
      const int take = std::min(result.block, increments - filled);
      for (int i = 0; i < take; ++i) {
        value += steps[start + i];
        rebuilt[filled + i + 1] = static_cast<float>(value);
      }
      filled += take;
    }
    std::fill(sums.begin(), sums.end(), 0.0f);
    addLagSums(rebuilt.data(), length, sums.data());

    x.clear();
    y.clear();
    w.clear();
    for (int lag = request.firstLag; lag <= request.lastLag; ++lag) {
      const float sum = sums[lag - 1];
      // The negated test drops a NaN sum along with zero; the logarithm of zero or infinity would
      // spoil the fit.
      if (!(sum > 0.0f) || std::isinf(sum)) continue;
      double lnSum = std::log(static_cast<double>(sum));
      if (request.points) lnSum -= std::log(static_cast<double>(length - lag));
      x.push_back(std::log(static_cast<double>(lag)));
      y.push_back(lnSum);
      w.push_back(lagWeight(lag, request.weights));
    }
    if (x.size() < 3) {
      ++result.dropped;
      continue;
    }
    result.slopes.push_back(fitLine(x, y, w).slope);
  }

  // This counts the slopes fitted, not the resamples asked for. With fewer than two the statistics
  // stay 0.0, since sd divides by the count less one.
  result.resamples = static_cast<int>(result.slopes.size());
  if (result.resamples >= 2) {
    double sum = 0.0;
    for (double s : result.slopes)
      sum += s;
    result.mean = sum / result.resamples;
    double ss = 0.0, sc = 0.0;
    for (double s : result.slopes) {
      // Slopes 1.1 and 1.3 with centre 1.0 have mean 1.2, sd 0.141 and spread 0.224: spread also
      // counts the shift.
      ss += (s - result.mean) * (s - result.mean);
      sc += (s - centre) * (s - centre);
    }
    result.sd = std::sqrt(ss / (result.resamples - 1));
    result.spread = std::sqrt(sc / result.resamples);
    std::vector<double> sorted = result.slopes;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double p) {
      // Linear interpolation between order statistics.
      const double pos = p * (result.resamples - 1);
      // For 200 slopes, p = 0.025 gives pos 4.975, which lies 0.975 of the way from sorted[4] to
      // sorted[5].
      const int i = static_cast<int>(std::floor(pos));
      const int j = std::min(i + 1, result.resamples - 1);
      return sorted[i] + (pos - i) * (sorted[j] - sorted[i]);
    };
    result.percentileLow = at(0.025);
    result.percentileHigh = at(0.975);
  }
  return result;
}

}  // namespace lagsf::lagfit
