#include "statistics/normal_theory.h"

#include <cmath>
#include <stdexcept>

#include "statistics/cholesky.h"
#include "statistics/fgn.h"
#include "statistics/lag_covariance.h"

namespace lagsf::stats {

bool normalTheoryHolds(int points, double hurst) {
  return points >= kNormalTheoryPoints && hurst > 0.0 && hurst <= kNormalTheoryHurst;
}

bool normalCurvesHold(int points, double hurst, int lastLag) {
  return normalTheoryHolds(points, hurst) && lastLag >= 1 && lastLag <= kNormalTheoryLags;
}

void gaussianLagSums(int points, int lastLag, double hurst, int count, std::uint64_t seed,
                     const std::function<void(int, const std::vector<float>&)>& use) {
  if (!normalCurvesHold(points, hurst, lastLag) || count < 0)
    throw std::invalid_argument("gaussianLagSums: outside the range of the normal limit");
  const std::size_t n = static_cast<std::size_t>(lastLag);
  // R is the covariance of the log mean squares by the delta method, which is
  // the relative covariance of the sums: Cov(S(k), S(l)) / (E S(k) E S(l)).
  const Cholesky factor(Matrix(n, n, exponent::logMeanSquareCovariance(points, lastLag, hurst)));
  // Rounding may leave it short of positive definite (none was seen): the
  // caller then simulates series instead.
  if (!factor.usable())
    throw std::domain_error("gaussianLagSums: the sums' covariance is not positive definite");
  const Matrix& l = factor.factor();
  std::vector<double> mean(n);
  for (std::size_t k = 1; k <= n; ++k)
    mean[k - 1] = static_cast<double>(points - static_cast<int>(k)) *
                  portableExp(2.0 * hurst * portableLog(static_cast<double>(k)));
  StandardNormal normal(mixBits(seed ^ 0x6e6f726d616cULL));  // "normal"
  std::vector<double> z(n);
  std::vector<float> sums(n);
  for (int r = 0; r < count; ++r) {
    for (double& v : z)
      v = normal();
    for (std::size_t i = 0; i < n; ++i) {
      double e = 0.0;
      for (std::size_t j = 0; j <= i; ++j)
        e += l(i, j) * z[j];
      const double ratio = 1.0 + e;
      sums[i] = ratio > 0.0 ? static_cast<float>(mean[i] * ratio) : 0.0f;
    }
    use(r, sums);
  }
}

}  // namespace lagsf::stats
