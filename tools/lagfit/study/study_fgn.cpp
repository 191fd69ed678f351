#include "tools/lagfit/study/study_fgn.h"

#include <cmath>
#include <random>
#include <stdexcept>

#include <fftw3.h>

namespace lagsf::study {

double fgnCovariance(int k, double hurst) {
  // (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2 written as
  // k^2H ((1 + 1/k)^2H - 1 + (1 - 1/k)^2H - 1) / 2 in long double: the
  // plain difference of the powers loses every digit by lag 10^6, this form
  // only a factor k of long double's 19 digits. Independent of the
  // library's binomial series on purpose.
  if (k == 0) return 1.0;
  const long double kk = std::abs(k), h2 = 2.0L * hurst, x = 1.0L / kk;
  const long double inner = std::expm1(h2 * std::log1p(x)) + std::expm1(h2 * std::log1p(-x));
  return static_cast<double>(0.5L * std::pow(kk, h2) * inner);
}

DaviesHarte::DaviesHarte(int n, double hurst) : n_(n) {
  const int m = 2 * n;
  real_ = fftw_alloc_real(m);
  auto* spec = fftw_alloc_complex(n + 1);
  spectrum_ = spec;
  // Eigenvalues: real FFT of the symmetric row (g0, g1, ..., g_n, g_{n-1}, ..., g1).
  for (int j = 0; j < m; ++j)
    real_[j] = fgnCovariance(j <= n ? j : m - j, hurst);
  fftw_plan p = fftw_plan_dft_r2c_1d(m, real_, spec, FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  sqrtLambda_.resize(n + 1);
  for (int j = 0; j <= n; ++j) {
    const double lambda = spec[j][0];
    if (lambda < -1e-8) throw std::runtime_error("DaviesHarte: negative eigenvalue");
    sqrtLambda_[j] = std::sqrt(std::max(lambda, 0.0));
  }
  // This transform overwrites its input, so the roots live apart in sqrtLambda_ and draw() refills
  // every bin.
  plan_ = fftw_plan_dft_c2r_1d(m, spec, real_, FFTW_ESTIMATE);
}

DaviesHarte::~DaviesHarte() {
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(real_);
  fftw_free(spectrum_);
}

std::vector<double> DaviesHarte::draw(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto normalPair = [&](double& z1, double& z2) {
    double u1;
    do
      u1 = unit(random);
    while (u1 <= 0.0);
    const double u2 = unit(random);
    const double r = std::sqrt(-2.0 * std::log(u1));
    z1 = r * std::cos(2 * M_PI * u2);
    z2 = r * std::sin(2 * M_PI * u2);
  };
  const int n = n_, m = 2 * n;
  auto* spec = static_cast<fftw_complex*>(spectrum_);
  const double norm = 1.0 / std::sqrt(static_cast<double>(m));
  double z1, z2;
  normalPair(z1, z2);
  spec[0][0] = sqrtLambda_[0] * z1 * norm;
  spec[0][1] = 0.0;
  spec[n][0] = sqrtLambda_[n] * z2 * norm;
  spec[n][1] = 0.0;
  for (int j = 1; j < n; ++j) {
    normalPair(z1, z2);
    // An inner bin also stands for its conjugate at m - j, so its variance is halved between real
    // and imaginary parts; bins 0 and n are real and take theirs whole.
    const double s = sqrtLambda_[j] * std::sqrt(0.5) * norm;
    spec[j][0] = s * z1;
    spec[j][1] = s * z2;
  }
  fftw_execute(static_cast<fftw_plan>(plan_));  // x_k = sum_j V_j e^{2 pi i jk/m}, Hermitian
  // Past n the circle wraps: with n = 4, positions 0 and 5 have the covariance of lag 3.
  return std::vector<double>(real_, real_ + n);
}

}  // namespace lagsf::study
