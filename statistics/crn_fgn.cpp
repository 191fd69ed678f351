/*
 * Draws pairs of correlated Gaussian series by FFT. The constructor does the work that depends on
 * H, leaving one scale factor per frequency; drawPair then multiplies fresh normals by these and
 * transforms them. Both use the same buffer and in-place plan, so one object can serve only one
 * drawPair at a time.
 */
#include "statistics/crn_fgn.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include <fftw3.h>

namespace lagsf::stats::exponent {
namespace {

// Smallest size >= n with no prime factors but 2, 3 and 5, which FFTW transforms quickly: 7 gives
// 8, 13 gives 15. Zero is raised to 1, as dividing 0 would never end.
std::size_t smoothSize(std::size_t n) {
  for (std::size_t m = std::max<std::size_t>(n, 1);; ++m) {
    std::size_t r = m;
    for (std::size_t p : {2u, 3u, 5u})
      while (r % p == 0)
        r /= p;
    if (r == 1) return m;
  }
}

}  // namespace

CrnFgn::CrnFgn(int increments, double hurst) : increments_(increments) {
  if (increments < 1 || !(hurst > 0.0 && hurst < 1.0))
    throw std::invalid_argument("CrnFgn: needs increments >= 1 and 0 < H < 1");
  const std::size_t m = smoothSize(static_cast<std::size_t>(increments));
  circulant_ = 2 * m;
  work_ = static_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * circulant_));
  if (work_ == nullptr) throw std::bad_alloc();
  auto* data = reinterpret_cast<fftw_complex*>(work_);
  plan_ = fftw_plan_dft_1d(static_cast<int>(circulant_), data, data, FFTW_FORWARD, FFTW_ESTIMATE);
  const double h2 = 2.0 * hurst;
  auto gamma = [&](std::size_t k) {
    // The formula would raise -1 to a fractional power here, giving NaN.
    if (k == 0) return 1.0;
    const double kk = static_cast<double>(k);
    return 0.5 * (std::pow(kk + 1, h2) - 2 * std::pow(kk, h2) + std::pow(kk - 1, h2));
  };
  // The row is mirrored about m, so its transform is real: with m = 4, entry 5 repeats gamma(3).
  for (std::size_t j = 0; j < circulant_; ++j)
    work_[j] = gamma(j <= m ? j : circulant_ - j);
  fftw_execute(static_cast<fftw_plan>(plan_));
  scale_.resize(circulant_);
  // Rounding can leave a tiny negative eigenvalue, hence the clamp before the root. FFTW does not
  // normalise, so dividing by the size gives each part unit variance.
  for (std::size_t j = 0; j < circulant_; ++j)
    scale_[j] = std::sqrt(std::max(work_[j].real(), 0.0) / static_cast<double>(circulant_));
}

CrnFgn::~CrnFgn() {
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(work_);
}

void CrnFgn::drawPair(std::uint64_t stream, std::span<double> a, std::span<double> b) {
  std::mt19937_64 random(stream);
  // Marsaglia's polar method; pairs of normals fill re and im.
  auto uniform = [&] { return static_cast<double>(random() >> 11) * 0x1.0p-52 - 1.0; };
  for (std::size_t j = 0; j < circulant_; ++j) {
    double u, v, s;
    // Rejection depends on u and v alone, so H never alters which normals a stream yields.
    do {
      u = uniform();
      v = uniform();
      s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    work_[j] = std::complex<double>(scale_[j] * u * f, scale_[j] * v * f);
  }
  fftw_execute(static_cast<fftw_plan>(plan_));
  // Both spans need room for increments_ values; the rest of the circle is discarded.
  for (int i = 0; i < increments_; ++i) {
    a[i] = work_[i].real();
    b[i] = work_[i].imag();
  }
}

}  // namespace lagsf::stats::exponent
