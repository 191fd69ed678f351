// The generalized Hurst exponent. See ghe.h.
#include "tools/lagfit/study/ghe.h"

#include <cmath>
#include <stdexcept>

namespace lagsf::stats {

// Estimates zeta(q) for each order from a single walk. It first tabulates the log of the mean
// |increment|^q for lags 1..longestMax, then fits a least-squares line against ln tau for each
// upper limit from shortestMax to longestMax and averages the slopes. The table is built once
// because those fits share their short lags.
std::vector<double> gheZeta(std::span<const double> x, std::span<const double> orders,
                            int shortestMax, int longestMax) {
  // longestMax < N leaves at least one pair at the longest lag, so n - tau cannot reach 0.
  if (x.size() < 40 || shortestMax < 3 || longestMax < shortestMax ||
      static_cast<std::size_t>(longestMax) >= x.size())
    throw std::invalid_argument("gheZeta: needs 40 values and 3 <= shortestMax <= longestMax < N");
  for (double v : x)
    if (std::isnan(v)) throw std::invalid_argument("gheZeta: the walk holds a gap");
  const std::size_t n = x.size();
  // ln K_q(tau) for tau = 1..longestMax.
  std::vector<std::vector<double>> lnK(orders.size(), std::vector<double>(longestMax + 1));
  for (int tau = 1; tau <= longestMax; ++tau) {
    std::vector<double> sum(orders.size(), 0.0);
    for (std::size_t t = 0; t + tau < n; ++t) {
      const double d = std::fabs(x[t + tau] - x[t]);
      for (std::size_t o = 0; o < orders.size(); ++o)
        sum[o] += std::pow(d, orders[o]);
    }
    for (std::size_t o = 0; o < orders.size(); ++o)
      lnK[o][tau] = std::log(sum[o] / static_cast<double>(n - tau));
  }
  std::vector<double> zeta(orders.size(), 0.0);
  for (std::size_t o = 0; o < orders.size(); ++o) {
    double total = 0;
    for (int tmax = shortestMax; tmax <= longestMax; ++tmax) {
      double mx = 0, my = 0;
      for (int tau = 1; tau <= tmax; ++tau) {
        mx += std::log(tau) / tmax;
        my += lnK[o][tau] / tmax;
      }
      double sxy = 0, sxx = 0;
      for (int tau = 1; tau <= tmax; ++tau) {
        sxy += (std::log(tau) - mx) * (lnK[o][tau] - my);
        sxx += (std::log(tau) - mx) * (std::log(tau) - mx);
      }
      // With the defaults 5..19 this adds 15 slopes. Lags 1..5 enter every fit and lag 19 only the
      // last, so short lags weigh more.
      total += sxy / sxx;
    }
    zeta[o] = total / (longestMax - shortestMax + 1);
  }
  return zeta;
}

}  // namespace lagsf::stats
