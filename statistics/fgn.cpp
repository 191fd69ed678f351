// Circulant embedding with FFTW, and the arithmetic-only logarithm,
// exponential and normal transform that keep the samples the same on every
// machine.
#include "statistics/fgn.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fftw3.h>

#include "numeric/lag_kernels.h"
#include "statistics/portable_lanes.h"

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

double portableExpm1(double x) {
  if (std::fabs(x) >= 0.25) return portableExp(x) - 1.0;
  // x + x^2/2! + ... to x^16/16!: the remainder is below 1e-22 of the sum.
  double sum = 1.0;
  for (int k = 16; k >= 2; --k)
    sum = 1.0 + sum * x / k;
  return x * sum;
}

double fgnAutocovariance(double k, double hurst) {
  if (!(hurst > 0.0 && hurst < 1.0))
    throw std::invalid_argument("fgnAutocovariance: needs 0 < H < 1");
  k = std::fabs(k);
  if (k == 0.0) return 1.0;
  const double h2 = 2.0 * hurst;
  // Lag 1: (2^2H - 2) / 2 = 2^(2H-1) - 1, which cancels near H = 1/2.
  if (k == 1.0) return portableExpm1((h2 - 1.0) * 0.69314718055994530942);
  // k^2H sum_{j>=1} binom(2H, 2j) x^j with x = 1/k^2 <= 1/4; binom(2H, n)
  // shrinks as n grows, so 28 terms leave less than 4^-28 relative at k = 2
  // and the loop ends far sooner at large k.
  const double x = 1.0 / (k * k);
  double binom = h2 * (h2 - 1.0) / 2.0;  // binom(2H, 2)
  double power = x;
  double sum = 0.0;
  for (int j = 1; j <= 40; ++j) {
    const double term = binom * power;
    sum += term;
    if (std::fabs(term) <= 1e-18 * std::fabs(sum)) break;
    const double n = 2.0 * j;  // binom(2H, n + 2) from binom(2H, n)
    binom *= (h2 - n) * (h2 - n - 1.0) / ((n + 1.0) * (n + 2.0));
    power *= x;
  }
  return portableExp(h2 * portableLog(k)) * sum;
}

std::uint64_t mixBits(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t pairSeed(std::uint64_t seed, std::uint64_t pair) {
  return mixBits(seed * 0x100000001b3ULL + pair + 0x9e3779b97f4a7c15ULL);
}

// The lane kernels (portable_lanes.h): AVX-512's copy where the lag sums take
// their AVX-512 kernel (so LAGSF_KERNEL=reference or avx2 keeps the
// baseline's), the baseline's elsewhere.
void portableLogs(std::span<const double> in, std::span<double> out) {
  if (in.size() != out.size())
    throw std::invalid_argument("portableLogs: the output must be as long as the input");
#if LAGSF_WIDE_KERNELS
  if (selectedLagKernel() == LagKernel::kAvx512)
    return portableLogsAvx512(in.data(), out.data(), in.size());
#endif
  lanes::logsInLanes(in.data(), out.data(), in.size());
}

void portableExps(std::span<const double> in, std::span<double> out) {
  if (in.size() != out.size())
    throw std::invalid_argument("portableExps: the output must be as long as the input");
#if LAGSF_WIDE_KERNELS
  if (selectedLagKernel() == LagKernel::kAvx512)
    return portableExpsAvx512(in.data(), out.data(), in.size());
#endif
  lanes::expsInLanes(in.data(), out.data(), in.size());
}

Twister64::Twister64(std::uint64_t seed) {
  state_[0] = seed;
  for (int i = 1; i < kWords; ++i)
    state_[i] = 6364136223846793005ULL * (state_[i - 1] ^ (state_[i - 1] >> 62)) +
                static_cast<std::uint64_t>(i);
}

void Twister64::regenerate() {
  constexpr int kShift = 156;
  constexpr std::uint64_t kUpper = ~0ULL << 31, kLower = ~kUpper, kTwist = 0xb5026f5aa96619e9ULL;
  const auto mixed = [&](int k, int next, int from) {
    const std::uint64_t y = (state_[k] & kUpper) | (state_[next] & kLower);
    state_[k] = state_[from] ^ (y >> 1) ^ ((0 - (y & 1)) & kTwist);
  };
  for (int k = 0; k < kWords - kShift; ++k)
    mixed(k, k + 1, k + kShift);
  for (int k = kWords - kShift; k < kWords - 1; ++k)
    mixed(k, k + 1, k + kShift - kWords);
  mixed(kWords - 1, 0, kShift - 1);
  for (int i = 0; i < kWords; ++i) {
    std::uint64_t z = state_[i];
    z ^= (z >> 29) & 0x5555555555555555ULL;
    z ^= (z << 17) & 0x71d67fffeda60000ULL;
    z ^= (z << 37) & 0xfff7eee000000000ULL;
    z ^= z >> 43;
    out_[i] = z;
  }
  next_ = 0;
}

void StandardNormal::refill() {
  constexpr int kLanes = static_cast<int>(lanes::kLanes);
  // Candidates drawn in order; the accepted ones (0 < s < 1) keep it.
  alignas(64) double u[kCandidates], v[kCandidates], s[kCandidates], logS[kCandidates];
  int accepted = 0;
  for (int i = 0; i < kCandidates; ++i) {
    const double a = static_cast<double>(random_() >> 11) * 0x1.0p-52 - 1.0;
    const double b = static_cast<double>(random_() >> 11) * 0x1.0p-52 - 1.0;
    const double r = a * a + b * b;
    // Written at the next free place and kept only when accepted: no branch
    // to mispredict on the one candidate in five that is refused.
    u[accepted] = a;
    v[accepted] = b;
    s[accepted] = r;
    accepted += static_cast<int>(r < 1.0) & static_cast<int>(r != 0.0);
  }
  const int blocks = (accepted + kLanes - 1) / kLanes;
  for (int i = accepted; i < blocks * kLanes; ++i)
    s[i] = 0.5;
  lanes::logLanes(s, logS, blocks);
  for (int i = 0; i < accepted; ++i) {
    const double factor = std::sqrt(-2.0 * logS[i] / s[i]);
    buffer_[2 * static_cast<std::size_t>(i)] = u[i] * factor;
    buffer_[2 * static_cast<std::size_t>(i) + 1] = v[i] * factor;
  }
  next_ = 0;
  filled_ = 2 * accepted;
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
  // The minimal embedding (m >= n) is non-negative definite for fGn of every
  // H. Should it ever have a negative eigenvalue beyond rounding, the
  // eigenvalue is not clipped, which would draw another law: a larger
  // embedding is tried (Wood and Chan), and when none serves the sampler
  // is refused.
  std::size_t m = smoothSize(static_cast<std::size_t>(increments));
  for (int attempt = 0;; ++attempt) {
    if (embed(m, hurst)) return;
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(work_);
    plan_ = nullptr;
    work_ = nullptr;
    const std::size_t larger = smoothSize(2 * m);
    if (attempt == 2 || 2 * larger > static_cast<std::size_t>(INT32_MAX)) {
      throw std::runtime_error(
          "FgnSampler: no circulant embedding of this fractional Gaussian noise is "
          "non-negative definite");
    }
    m = larger;
    ++doublings_;
  }
}

bool FgnSampler::embed(std::size_t m, double hurst) {
  circulant_ = 2 * m;
  const PortableTransform transform = planPortableTransform(circulant_, "FgnSampler");
  work_ = transform.work;
  plan_ = transform.plan;
  // The circulant's first row: gamma(0..m), then gamma(m-1..1).
  std::vector<double> gamma(m + 1);
  for (std::size_t k = 0; k <= m; ++k)
    gamma[k] = fgnAutocovariance(static_cast<double>(k), hurst);
  for (std::size_t j = 0; j < circulant_; ++j)
    work_[j] = gamma[j <= m ? j : circulant_ - j];
  fftw_execute(static_cast<fftw_plan>(plan_));
  double largest = 0.0;
  for (std::size_t j = 0; j < circulant_; ++j)
    largest = std::max(largest, work_[j].real());
  scale_.assign(circulant_, 0.0);
  for (std::size_t j = 0; j < circulant_; ++j) {
    double lambda = work_[j].real();
    // Rounding leaves eigenvalues of about -1e-16 of the largest where the
    // exact one is 0; anything more negative is a real one.
    if (lambda < -1e-12 * largest) return false;
    lambda = std::max(lambda, 0.0);
    scale_[j] = std::sqrt(lambda / static_cast<double>(circulant_));
  }
  return true;
}

FgnSampler::~FgnSampler() {
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(work_);
}

void FgnSampler::fillAndTransform(StandardNormal& normal, std::complex<double>* work) const {
  for (std::size_t j = 0; j < circulant_; ++j) {
    const double re = normal();
    const double im = normal();
    work[j] = std::complex<double>(scale_[j] * re, scale_[j] * im);
  }
  auto* data = reinterpret_cast<fftw_complex*>(work);
  fftw_execute_dft(static_cast<fftw_plan>(plan_), data, data);
}

void FgnSampler::drawPair(StandardNormal& normal, std::span<double> a, std::span<double> b) {
  fillAndTransform(normal, work_);
  for (int i = 0; i < increments_; ++i) {
    a[i] = work_[i].real();
    b[i] = work_[i].imag();
  }
}

FgnSampler::Workspace::Workspace(const FgnSampler& sampler) {
  data_ =
      static_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * sampler.circulant_));
  if (data_ == nullptr) throw std::bad_alloc();
}

FgnSampler::Workspace::~Workspace() {
  fftw_free(data_);
}

void FgnSampler::drawPair(StandardNormal& normal, std::span<double> a, std::span<double> b,
                          Workspace& workspace) const {
  fillAndTransform(normal, workspace.data_);
  for (int i = 0; i < increments_; ++i) {
    a[i] = workspace.data_[i].real();
    b[i] = workspace.data_[i].imag();
  }
}

}  // namespace lagsf::stats
