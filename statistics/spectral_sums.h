// The lag sums of fractional Brownian motion drawn without its series.
//
// The sums S(k) = sum_{j=0}^{N-1-k} (X[j+k] - X[j])^2, k = 1..K, of N points
// of fBm are quadratic forms of its N - 1 increments. Simulating them means
// an FFT of 2N points and K N operations per series, which at N = 10^7 and
// the 1,600 series of an interval and its line check is many minutes. They
// are drawn here from their law instead, at a cost that does not grow
// with N:
//
//   * In the circulant embedding of the increments (fgn.h) the increments
//     are the real part of a sum of independent Fourier components, one per
//     frequency f of the period P = 2m, of variance lambda_f / P.
//   * The long memory that makes the sums' law skewed above H = 3/4 (and
//     slow to become normal from H = 5/8) is carried by the lowest
//     frequencies, where lambda_f grows like f^(1-2H). The contribution of
//     the 2F + 1 frequencies -F..F to every sum, Q_k(v), a quadratic form in
//     their 2(2F + 1) normals v, is formed exactly.
//   * The rest, S - Q(v), is drawn Gaussian, with its exact mean and
//     covariance: the sums' exact covariance (lag_covariance.h) less that of
//     Q, which it is since the rest is uncorrelated with Q (it is Q's cross
//     terms with, and the quadratic form of, the other frequencies, whose
//     normals are independent of v). It sums the many small, weakly
//     dependent contributions of the other frequencies.
//
// So the sums have their exact mean and covariance at every N and H, the
// low frequencies' share of the law exactly, and only the remainder's shape
// approximated, by a Gaussian. Against series simulated exactly (2,000 a
// cell, N 10^4 to 10^6, H 0.6 to 0.99) the GLS slope's and the least-squares
// slope's 2.5, 50 and 97.5 % points agree within their sampling error with
// F = 16; the plain Gaussian law (F = 0) gives negative sums and an upper
// tail of nonsense above H = 0.9. The coverage of the intervals made from
// these draws is the study's (tools/lagfit/README.md).
//
// Seeded and portable: only +, -, *, / and sqrt with the portable logarithm,
// exponential and the sine and cosine below, so the same arguments give the
// same bits everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "statistics/fgn.h"

namespace lagsf::stats {

// sin x and cos x for |x| < 10^6, within a few units in the last place,
// from arithmetic alone (the C library's may differ in the last bit between
// processor variants).
void portableSinCos(double x, double& sine, double& cosine);

// lambda_0..lambda_count-1, the eigenvalues at the lowest frequencies of the
// circulant of period 2m that embeds fGn at `hurst` (fgn.h): lambda_f =
// gamma(0) + 2 sum_{j=1}^{m-1} gamma(j) cos(pi f j / m) + gamma(m) (-1)^f.
// The first 8,192 terms are summed as they stand, the smooth rest by
// Gauss-Legendre quadrature with the midpoint rule's Euler-Maclaurin
// correction, so the cost does not grow with m; within 10^-12 of the
// largest of them. Needs m >= 1, 0 < H < 1.
std::vector<double> circulantEigenvalues(std::size_t m, double hurst, int count);

class SpectralLagSums {
 public:
  // The frequencies -F..F formed exactly.
  static constexpr int kLowFrequencies = 16;

  // The law of the sums of lags 1..lastLag of a series of `points` values
  // at exponent `hurst`. Needs 0 < H < 1, 1 <= lastLag and 2 lastLag < points
  // <= 2^29 + 1 (std::invalid_argument otherwise); std::domain_error when
  // the remainder's covariance has a negative eigenvalue beyond rounding
  // (the caller then simulates series).
  SpectralLagSums(int points, int lastLag, double hurst);

  int lastLag() const { return lags_; }

  // How many standard normals one draw takes: those of the low frequencies
  // and those of the remainder.
  int normalsPerDraw() const { return lowNormals() + lags_; }

  // One draw of the sums from `normals` (normalsPerDraw() of them), stored
  // to single precision as the kernel stores a sum; a sum whose draw is not
  // positive (the remainder many standard deviations low) is 0, as a zero
  // sum of a series would be. The same normals at two exponents give
  // sums that move smoothly between them: the draws of a test inversion
  // use common random numbers.
  void draw(std::span<const double> normals, std::span<float> sums) const;

  // The same with the normals taken from `normal`.
  void draw(StandardNormal& normal, std::span<float> sums) const;

  // The exact mean of S(k), (N - k) k^2H.
  double mean(int lag) const { return mean_[static_cast<std::size_t>(lag - 1)]; }

 private:
  int lowNormals() const { return 2 * (2 * kLowFrequencies + 1); }

  int lags_;
  // Per lag k: the d x d matrix A_k (d = lowNormals()) of the low
  // frequencies' quadratic form, Q_k(v) = v' A_k v.
  std::vector<double> low_;
  std::vector<double> mean_;      // E S(k)
  std::vector<double> restMean_;  // E S(k) - E Q_k
  // The symmetric square root of the remainder's covariance relative to the
  // means, Cov(S(k) - Q_k, S(l) - Q_l) / (E S(k) E S(l)), K x K.
  std::vector<double> restRoot_;
};

}  // namespace lagsf::stats
