#include "statistics/lag_covariance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "statistics/fgn.h"

namespace lagsf::stats::exponent {
namespace {

// Terms of the far-field expansion of c_kl(d) in powers of 1/d: with d at
// least 64 times the largest shift, twelve leave less than 1e-20 relative.
constexpr int kTerms = 12;

// (e^y - 1) / y, with the series near 0 where the difference would cancel.
double expm1Ratio(double y) {
  if (std::fabs(y) < 0.5) {
    double sum = 1.0;
    for (int k = 24; k >= 1; --k)
      sum = 1.0 + sum * y / (k + 1);
    return sum;
  }
  return (portableExp(y) - 1.0) / y;
}

// sum_{d=a}^{b} d^s for 1024 <= a <= b by Euler-Maclaurin: the integral,
// the end terms and three Bernoulli corrections, which at a >= 1024 leave
// far less than a double's rounding for the exponents used here.
double powerSum(double s, int a, int b) {
  const double la = portableLog(a), lb = portableLog(b);
  const double fa = portableExp(s * la);
  if (a == b) return fa;
  const double fb = portableExp(s * lb);
  const double span = lb - la;
  double sum = portableExp((s + 1) * la) * span * expm1Ratio((s + 1) * span);
  sum += 0.5 * (fa + fb);
  // B_2j / (2j)! (f^(2j-1)(b) - f^(2j-1)(a)), f^(r)(x) = s (s-1)..(s-r+1) x^(s-r).
  constexpr std::array<double, 3> bernoulli = {1.0 / 12, -1.0 / 720, 1.0 / 30240};
  double falling = s;  // s (s-1) .. (s-r+1), r = 1 first
  double xa = fa / a, xb = fb / b;
  for (int j = 0; j < 3; ++j) {
    sum += bernoulli[j] * falling * (xb - xa);
    falling *= (s - (2 * j + 1)) * (s - (2 * j + 2));
    xa /= static_cast<double>(a) * a;
    xb /= static_cast<double>(b) * b;
  }
  return sum;
}

// The sum over the differences |d| below `near` of the pair counts times
// c_kl(d)^2, c_kl(d) the covariance of the lag-k and lag-l squared
// increments d apart, from v[t] = t^2H: i in [0, n-1-k], j = i + d in
// [0, n-1-l].
double nearSum(int k, int l, int n, int near, const std::vector<double>& v) {
  auto at = [&](int t) { return v[static_cast<std::size_t>(t < 0 ? -t : t)]; };
  double sum = 0.0;
  const int dLow = std::max(-(n - 1 - k), -(near - 1));
  const int dHigh = std::min(n - 1 - l, near - 1);
  for (int d = dLow; d <= dHigh; ++d) {
    const int lo = d < 0 ? -d : 0;
    const int hi = std::min(n - 1 - k, n - 1 - l - d);
    const int count = hi - lo + 1;
    if (count <= 0) continue;
    const double c = 0.5 * (-at(k - l - d) + at(k - d) + at(l + d) - at(d));
    sum += count * c * c;
  }
  return sum;
}

// The coefficients f_p of c_kl(d)^2 / d^(4H-4) in powers of 1/d for the
// pair (k, l): the square of sum_j e_j d^-j, e_j = binom(2H, j+2) A_(j+2) / 2
// (see logMeanSquareCovariance).
std::array<double, kTerms> farCoefficients(int k, int l,
                                           const std::array<double, kTerms + 2>& binom) {
  std::array<double, kTerms> e{}, f{};
  double lm = l, km = -k, dm = l - k;  // l^m, (-k)^m, (l-k)^m from m = 2
  lm *= l;
  km *= -k;
  dm *= l - k;
  for (int j = 0; j < kTerms; ++j) {
    e[j] = 0.5 * binom[j + 2] * (lm - dm + km);
    lm *= l;
    km *= -k;
    dm *= l - k;
  }
  for (int p = 0; p < kTerms; ++p)
    for (int i = 0; i <= p; ++i)
      f[p] += e[i] * e[p - i];
  return f;
}

}  // namespace

std::vector<double> logMeanSquareCovariance(int points, int lags, double hurst) {
  if (!(hurst > 0.0 && hurst < 1.0) || lags < 1 || points <= 2 * lags)
    throw std::invalid_argument("logMeanSquareCovariance: needs 0 < H < 1 and N > 2 K");
  const int n = points;
  // Differences |d| below `far` are summed term by term; beyond it c_kl(d)
  // is smooth in d and its square is summed in closed form.
  const int far = std::max(1024, 64 * lags);
  // The closed form serves only when every lag pair has differences past it.
  const bool closedForm = n - 1 - lags >= far;
  const int near = closedForm ? far : n;
  const int extent = near + 2 * lags + 1;
  // v[t] = t^2H for t = 0..extent; the covariance only uses |t|. From the
  // portable logarithm and exponential, so that the weights, and the slope,
  // are the same bits on every machine.
  std::vector<double> v(static_cast<std::size_t>(extent) + 1);
  v[0] = 0.0;
  for (int t = 1; t <= extent; ++t)
    v[t] = portableExp(2.0 * hurst * portableLog(static_cast<double>(t)));

  std::vector<double> mean(lags);
  for (int k = 1; k <= lags; ++k)
    mean[k - 1] = (n - k) * portableExp(2.0 * hurst * portableLog(static_cast<double>(k)));

  // The far field. For d >= far,
  //   c_kl(d) = d^(2H-2) sum_j e_j d^-j,  e_j = binom(2H, j+2) A_(j+2) / 2,
  //   A_m = l^m - (l-k)^m + (-k)^m,
  // from (1 + a/d)^2H expanded for the shifts a of the four terms (the
  // powers 0 and 1 cancel). At d = -e the shifts change sign, so e_j takes
  // (-1)^j. With the pair counts n - l - d (d > 0) and n - k - e (d < 0),
  // each side is sum_p f_p (W P(4H-4-p) - P(4H-3-p)) over the power sums P
  // of d from `far` to W - 1, f_p the coefficients of the square.
  std::array<double, kTerms + 2> binom{};  // binom(2H, m)
  binom[0] = 1.0;
  for (int m = 1; m < kTerms + 2; ++m)
    binom[m] = binom[m - 1] * (2.0 * hurst - (m - 1)) / m;
  // P(4H - 4 - p; far, n - 1 - j) for p = -1..kTerms-1 and the upper ends
  // n - 1 - j, j = 1..lags, that the two sides use.
  std::vector<double> powerSums;
  if (closedForm) {
    powerSums.resize(static_cast<std::size_t>(kTerms + 1) * lags);
    for (int p = -1; p < kTerms; ++p)
      for (int j = 1; j <= lags; ++j)
        powerSums[static_cast<std::size_t>(p + 1) * lags + (j - 1)] =
            powerSum(4.0 * hurst - 4.0 - p, far, n - 1 - j);
  }
  // The far side with weight w - d over d = far..w - 1 (w = n - l or n - k),
  // its coefficients' signs flipped at odd powers when `negative`.
  auto farSide = [&](const std::array<double, kTerms>& f, int w, bool negative) {
    // The upper end w - 1 is n - 1 - j with j = n - w.
    const int j = n - w;
    double sum = 0.0;
    for (int p = 0; p < kTerms; ++p) {
      const double fp = negative && p % 2 == 1 ? -f[p] : f[p];
      const double low = powerSums[static_cast<std::size_t>(p + 1) * lags + (j - 1)];
      const double high = powerSums[static_cast<std::size_t>(p) * lags + (j - 1)];
      sum += fp * (w * low - high);
    }
    return sum;
  };

  std::vector<double> cov(static_cast<std::size_t>(lags) * lags);
  for (int k = 1; k <= lags; ++k) {
    for (int l = k; l <= lags; ++l) {
      double sum = nearSum(k, l, n, near, v);
      if (!powerSums.empty()) {
        const std::array<double, kTerms> f = farCoefficients(k, l, binom);
        sum += farSide(f, n - l, false) + farSide(f, n - k, true);
      }
      const double value = 2.0 * sum / (mean[k - 1] * mean[l - 1]);
      cov[static_cast<std::size_t>(k - 1) * lags + (l - 1)] = value;
      cov[static_cast<std::size_t>(l - 1) * lags + (k - 1)] = value;
    }
  }
  return cov;
}

}  // namespace lagsf::stats::exponent
