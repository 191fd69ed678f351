#include "statistics/lag_covariance.h"

#include <cmath>
#include <stdexcept>

#include "statistics/fgn.h"

namespace lagsf::stats::exponent {

std::vector<double> logMeanSquareCovariance(int points, int lags, double hurst) {
  if (!(hurst > 0.0 && hurst < 1.0) || lags < 1 || points <= 2 * lags)
    throw std::invalid_argument("logMeanSquareCovariance: needs 0 < H < 1 and N > 2 K");
  const int n = points;
  const int extent = n + 2 * lags + 1;
  // v[t] = t^2H for t = 0..extent; the covariance only uses |t|. From the
  // portable logarithm and exponential, so that the weights, and the slope,
  // are the same bits on every machine.
  std::vector<double> v(static_cast<std::size_t>(extent) + 1);
  v[0] = 0.0;
  for (int t = 1; t <= extent; ++t)
    v[t] = portableExp(2.0 * hurst * portableLog(static_cast<double>(t)));
  auto at = [&](int t) { return v[static_cast<std::size_t>(t < 0 ? -t : t)]; };

  std::vector<double> mean(lags);
  for (int k = 1; k <= lags; ++k)
    mean[k - 1] = (n - k) * at(k);

  std::vector<double> cov(static_cast<std::size_t>(lags) * lags);
  for (int k = 1; k <= lags; ++k) {
    for (int l = k; l <= lags; ++l) {
      // i in [0, n-1-k], j = i + d in [0, n-1-l].
      double sum = 0.0;
      for (int d = -(n - 1 - k); d <= n - 1 - l; ++d) {
        const int lo = d < 0 ? -d : 0;
        const int hi = std::min(n - 1 - k, n - 1 - l - d);
        const int count = hi - lo + 1;
        if (count <= 0) continue;
        const double c = 0.5 * (-at(k - l - d) + at(k - d) + at(l + d) - at(d));
        sum += count * c * c;
      }
      const double value = 2.0 * sum / (mean[k - 1] * mean[l - 1]);
      cov[static_cast<std::size_t>(k - 1) * lags + (l - 1)] = value;
      cov[static_cast<std::size_t>(l - 1) * lags + (k - 1)] = value;
    }
  }
  return cov;
}

}  // namespace lagsf::stats::exponent
