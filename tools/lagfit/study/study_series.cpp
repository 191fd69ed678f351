/*
 * Builds the synthetic series for a study and the log mean squared lag differences computed from a
 * series. The noise sampler does its costly work once, turning a covariance row into per-frequency
 * scales, and a draw then needs only fresh normals and one transform. The fBm path sums such
 * noise, while the other generators run direct recursions or independent draws. The caller's
 * random engine is advanced by each generator, so the order of calls decides the values.
 */
#include "tools/lagfit/study/study_series.h"

#include "tools/lagfit/study/study_fgn.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fftw3.h>

namespace study {

FgnSampler::FgnSampler(int n, double hurst) : n_(n) {
  // Rounds n up to a power of 2 and doubles it: n = 5 gives m = 8 and size_ = 16.
  std::size_t m = 1;
  while (m < static_cast<std::size_t>(n))
    m *= 2;
  size_ = 2 * m;
  work_ = reinterpret_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * size_));
  auto* data = reinterpret_cast<fftw_complex*>(work_);
  plan_ = fftw_plan_dft_1d(static_cast<int>(size_), data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  // The row must be symmetric for its transform to be real: with size_ = 16, entry 9 takes lag 7,
  // as entry 7 does.
  for (std::size_t j = 0; j < size_; ++j)
    work_[j] = lagsf::study::fgnCovariance(static_cast<int>(j <= m ? j : size_ - j), hurst);
  fftw_execute(static_cast<fftw_plan>(plan_));
  scale_.resize(size_);
  // Rounding can push a tiny eigenvalue below zero, which the clamp keeps out of the root. FFTW
  // does not normalise, so dividing by size_ here gives the samples unit variance.
  for (std::size_t j = 0; j < size_; ++j)
    scale_[j] = std::sqrt(std::max(work_[j].real(), 0.0) / static_cast<double>(size_));
}

FgnSampler::~FgnSampler() {
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(work_);
}

void FgnSampler::drawPair(Random& random, std::vector<double>& a, std::vector<double>& b) {
  std::normal_distribution<double> normal;
  for (std::size_t j = 0; j < size_; ++j)
    work_[j] = {scale_[j] * normal(random), scale_[j] * normal(random)};
  // Transforms in place, so work_ must be refilled before each draw; one sampler cannot serve two
  // threads at once.
  fftw_execute(static_cast<fftw_plan>(plan_));
  a.resize(n_);
  b.resize(n_);
  for (int i = 0; i < n_; ++i) {
    a[i] = work_[i].real();
    b[i] = work_[i].imag();
  }
}

std::vector<double> fbm(int n, double hurst, Random& random) {
  FgnSampler s(n - 1, hurst);
  std::vector<double> a, b;
  s.drawPair(random, a, b);
  std::vector<double> x(n, 0.0);
  for (int i = 1; i < n; ++i)
    x[i] = x[i - 1] + a[i - 1];
  return x;
}

std::vector<double> ordinates(std::span<const double> x, int lastLag) {
  const int n = static_cast<int>(x.size());
  std::vector<double> y(lastLag);
  for (int k = 1; k <= lastLag; ++k) {
    double s = 0;
    for (int j = 0; j + k < n; ++j) {
      const double d = x[j + k] - x[j];
      s += d * d;
    }
    // lastLag must stay below n, or the divisor reaches zero. A constant series gives minus
    // infinity.
    y[k - 1] = std::log(s / (n - k));
  }
  return y;
}

std::vector<double> quasiCycle(int n, double period, double r, Random& random) {
  std::normal_distribution<double> normal;
  const double a1 = 2 * r * std::cos(2 * std::numbers::pi / period), a2 = -r * r;
  // Forgets the zero start, whose trace shrinks as r^t: r = 0.99 leaves about 1e-13 after 3000
  // steps.
  const int burn = 3000;
  std::vector<double> x(n + burn, 0.0);
  for (int t = 2; t < n + burn; ++t)
    x[t] = a1 * x[t - 1] + a2 * x[t - 2] + normal(random);
  return {x.begin() + burn, x.end()};
}

std::vector<double> driftingSine(int n, double period, double drift, Random& random) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> u(0, 2 * std::numbers::pi);
  double phase = u(random);
  std::vector<double> x(n);
  for (int t = 0; t < n; ++t) {
    x[t] = std::sin(2 * std::numbers::pi * t / period + phase);
    phase += drift * normal(random);
  }
  return x;
}

std::vector<double> ornsteinUhlenbeck(int n, double tau, Random& random) {
  std::normal_distribution<double> normal;
  // s keeps the variance at a^2 + s^2 = 1; tau = 10 gives a = 0.905 and s = 0.426.
  const double a = std::exp(-1 / tau), s = std::sqrt(1 - a * a);
  std::vector<double> x(n);
  x[0] = normal(random);
  for (int t = 1; t < n; ++t)
    x[t] = a * x[t - 1] + s * normal(random);
  return x;
}

std::vector<double> poissonCycle(int n, double mean, double depth, double period, Random& random) {
  std::uniform_real_distribution<double> u(0, 2 * std::numbers::pi);
  const double phase = u(random);
  std::vector<double> x(n);
  for (int t = 0; t < n; ++t) {
    // depth must not exceed 1 in size, or the rate turns negative in the troughs.
    std::poisson_distribution<int> p(
        mean * (1 + depth * std::sin(2 * std::numbers::pi * t / period + phase)));
    x[t] = p(random);
  }
  return x;
}

std::vector<double> stableWalk(int n, double alpha, Random& random) {
  std::uniform_real_distribution<double> u(-std::numbers::pi / 2, std::numbers::pi / 2);
  std::exponential_distribution<double> e(1.0);
  std::vector<double> x(n, 0.0);
  for (int t = 1; t < n; ++t) {
    const double v = u(random), w = e(random);
    // At alpha = 1 the second power is 1 and the step is tan(v), a Cauchy draw.
    const double step = std::sin(alpha * v) / std::pow(std::cos(v), 1 / alpha) *
                        std::pow(std::cos(v - alpha * v) / w, (1 - alpha) / alpha);
    x[t] = x[t - 1] + step;
  }
  return x;
}

std::vector<double> randomWalk(int n, Random& random) {
  std::normal_distribution<double> normal;
  std::vector<double> x(n, 0.0);
  for (int t = 1; t < n; ++t)
    x[t] = x[t - 1] + normal(random);
  return x;
}

void addNoise(std::vector<double>& x, double sd, Random& random) {
  std::normal_distribution<double> normal;
  for (double& v : x)
    v += sd * normal(random);
}

}  // namespace study
