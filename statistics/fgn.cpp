// Circulant embedding with FFTW, and the arithmetic-only logarithm,
// exponential and normal transform that keep the samples the same on every
// machine.
#include "statistics/fgn.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <cstdlib>

#include <fftw3.h>

namespace lagsf::stats {
namespace {

// ln 2 split so that n * kLn2High is exact for the exponents of doubles.
constexpr double kLn2High = 0x1.62e42fefa3800p-1;
constexpr double kLn2Low = 0x1.ef35793c76730p-45;
constexpr double kSqrtHalf = 0.70710678118654752440;

}  // namespace

double portableLog(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // x = m 2^e, 0.5 <= m < 1
  if (m < kSqrtHalf) {
    m *= 2.0;
    e -= 1;
  }
  // ln m = 2 atanh(f) with f = (m - 1) / (m + 1), |f| <= 0.172: the series
  // f + f^3/3 + ... to f^25 leaves less than 1e-20.
  const double f = (m - 1.0) / (m + 1.0);
  const double f2 = f * f;
  double series = 0.0;
  for (int k = 25; k >= 3; k -= 2)
    series = (series + 1.0 / k) * f2;
  const double lnM = 2.0 * f + 2.0 * f * series;
  return (static_cast<double>(e) * kLn2High + lnM) + static_cast<double>(e) * kLn2Low;
}

double portableExp(double x) {
  const double n = std::nearbyint(x / 0.69314718055994530942);
  const double r = (x - n * kLn2High) - n * kLn2Low;  // |r| <= 0.35
  // Taylor series to r^18 / 18!: the remainder is below 1e-22.
  double sum = 1.0;
  for (int k = 18; k >= 1; --k)
    sum = 1.0 + sum * r / k;
  return std::ldexp(sum, static_cast<int>(n));
}

double StandardNormal::operator()() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spare_;
  }
  while (true) {
    const double u = static_cast<double>(random_() >> 11) * 0x1.0p-52 - 1.0;
    const double v = static_cast<double>(random_() >> 11) * 0x1.0p-52 - 1.0;
    const double s = u * u + v * v;
    if (s >= 1.0 || s == 0.0) continue;
    const double factor = std::sqrt(-2.0 * portableLog(s) / s);
    spare_ = v * factor;
    hasSpare_ = true;
    return u * factor;
  }
}

std::size_t smoothSize(std::size_t n) {
  for (std::size_t m = std::max<std::size_t>(n, 1);; ++m) {
    std::size_t r = m;
    for (std::size_t p : {2u, 3u, 5u})
      while (r % p == 0)
        r /= p;
    if (r == 1) return m;
  }
}

PortableTransform planPortableTransform(std::size_t size, const char* owner) {
  PortableTransform t;
  t.work = static_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * size));
  if (t.work == nullptr) throw std::bad_alloc();
  // The planner's own tables take about as much again; FFTW aborts when it
  // cannot have them, so they are asked for (and given back) first.
  void* room = std::malloc(2 * sizeof(fftw_complex) * size);
  if (room == nullptr) {
    fftw_free(t.work);
    throw std::bad_alloc();
  }
  std::free(room);
  auto* data = reinterpret_cast<fftw_complex*>(t.work);
  t.plan = fftw_plan_dft_1d(static_cast<int>(size), data, data, FFTW_FORWARD,
                            FFTW_ESTIMATE | FFTW_NO_SIMD);
  if (t.plan == nullptr) {
    fftw_free(t.work);
    throw std::runtime_error(std::string(owner) + ": FFTW could not plan the transform");
  }
  return t;
}

FgnSampler::FgnSampler(int increments, double hurst) : increments_(increments) {
  if (increments < 1 || increments > kMaxIncrements || !(hurst > 0.0 && hurst < 1.0)) {
    throw std::invalid_argument("FgnSampler: needs 1 <= increments <= 2^29 and 0 < H < 1");
  }
  const std::size_t m = smoothSize(static_cast<std::size_t>(increments));
  circulant_ = 2 * m;
  const PortableTransform transform = planPortableTransform(circulant_, "FgnSampler");
  work_ = transform.work;
  plan_ = transform.plan;
  // k^2H for k = 0..m+1, then the covariances and the circulant's first row.
  const double h2 = 2.0 * hurst;
  std::vector<double> power(m + 2);
  power[0] = 0.0;
  for (std::size_t k = 1; k < power.size(); ++k)
    power[k] = portableExp(h2 * portableLog(static_cast<double>(k)));
  auto gamma = [&](std::size_t k) {
    return k == 0 ? 1.0 : 0.5 * (power[k + 1] - 2.0 * power[k] + power[k - 1]);
  };
  for (std::size_t j = 0; j < circulant_; ++j)
    work_[j] = gamma(j <= m ? j : circulant_ - j);
  fftw_execute(static_cast<fftw_plan>(plan_));
  scale_.resize(circulant_);
  for (std::size_t j = 0; j < circulant_; ++j) {
    // Rounding leaves eigenvalues of about -1e-16 where the exact one is 0.
    const double lambda = std::max(work_[j].real(), 0.0);
    scale_[j] = std::sqrt(lambda / static_cast<double>(circulant_));
  }
}

FgnSampler::~FgnSampler() {
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(work_);
}

void FgnSampler::drawPair(StandardNormal& normal, std::span<double> a, std::span<double> b) {
  for (std::size_t j = 0; j < circulant_; ++j) {
    const double re = normal();
    const double im = normal();
    work_[j] = std::complex<double>(scale_[j] * re, scale_[j] * im);
  }
  fftw_execute(static_cast<fftw_plan>(plan_));
  for (int i = 0; i < increments_; ++i) {
    a[i] = work_[i].real();
    b[i] = work_[i].imag();
  }
}

}  // namespace lagsf::stats
