#include "tests/support/fbm.h"

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>

namespace lagsf::test {
namespace {

using Complex = std::complex<double>;

// In-place iterative radix-2 FFT (forward, no scaling); size a power of two.
void fft(std::vector<Complex>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * M_PI / static_cast<double>(len);
    const Complex step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      Complex w(1.0, 0.0);
      for (std::size_t j = 0; j < len / 2; ++j) {
        const Complex u = a[i + j];
        const Complex v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Standard normal variates from the Box-Muller transform over mt19937_64,
// whose sequence the language fixes (std::normal_distribution's is not).
class Normal {
 public:
  explicit Normal(std::uint64_t seed) : random_(seed) {}
  double operator()() {
    const double u1 = (static_cast<double>(random_() >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = (static_cast<double>(random_() >> 11) + 0.5) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
  }

 private:
  std::mt19937_64 random_;
};

// n values of unit-variance fGn (n a power of two) by an embedding of size 2n.
std::vector<double> gaussianNoise(int n, double hurst, std::uint64_t seed) {
  const std::size_t m = 2 * static_cast<std::size_t>(n);
  // (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2 as k^2H times a sum of two
  // expm1 terms in long double: the plain difference of the powers loses
  // its digits at large lags.
  auto gamma = [hurst](double k) {
    if (k == 0) return 1.0;
    const long double h2 = 2.0L * hurst, x = 1.0L / k;
    const long double inner = std::expm1(h2 * std::log1p(x)) + std::expm1(h2 * std::log1p(-x));
    return static_cast<double>(0.5L * std::pow(static_cast<long double>(k), h2) * inner);
  };
  // First row of the circulant: gamma(0..n), then gamma(n-1..1).
  std::vector<Complex> row(m);
  for (std::size_t j = 0; j <= static_cast<std::size_t>(n); ++j)
    row[j] = gamma(double(j));
  for (std::size_t j = n + 1; j < m; ++j)
    row[j] = gamma(double(m - j));
  fft(row);
  Normal normal(seed);
  std::vector<Complex> z(m);
  for (std::size_t j = 0; j <= static_cast<std::size_t>(n); ++j) {
    const double lambda = row[j].real();
    if (lambda < -1e-9) throw std::runtime_error("circulant embedding not non-negative");
    const double s = std::sqrt(std::max(lambda, 0.0));
    if (j == 0 || j == static_cast<std::size_t>(n)) {
      z[j] = s * std::sqrt(1.0 / m) * normal();
    } else {
      const double a = normal(), b = normal();
      z[j] = s * std::sqrt(1.0 / (2.0 * m)) * Complex(a, b);
      z[m - j] = std::conj(z[j]);
    }
  }
  fft(z);
  std::vector<double> noise(n);
  for (int i = 0; i < n; ++i)
    noise[i] = z[i].real();
  return noise;
}

}  // namespace

std::vector<double> fractionalBrownianMotion(int n, double hurst, std::uint64_t seed) {
  const std::vector<double> z = gaussianNoise(n, hurst, seed);
  std::vector<double> x(n);
  x[0] = 0.0;
  for (int i = 1; i < n; ++i)
    x[i] = x[i - 1] + z[i - 1];
  return x;
}

std::vector<double> fractionalGaussianNoise(int n, double hurst, std::uint64_t seed) {
  int size = 1;
  while (size < n)
    size *= 2;
  std::vector<double> noise = gaussianNoise(size, hurst, seed);
  noise.resize(static_cast<std::size_t>(n));
  return noise;
}

std::vector<double> randomWalk(int n, std::uint64_t seed) {
  Normal normal(seed);
  std::vector<double> x(n);
  for (int i = 1; i < n; ++i)
    x[i] = x[i - 1] + normal();
  return x;
}

}  // namespace lagsf::test
