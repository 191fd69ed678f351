// The MRW sampler: circulant embedding of the log-correlated covariance of
// omega with FFTW, then the walk of eps * exp(omega).
#include "statistics/mrw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include <fftw3.h>

namespace lagsf::stats {
namespace {

// Counts the doublings after the first attempt, so the constructor tries at most four sizes.
constexpr int kMaxDoublings = 3;
constexpr double kNegativeTolerance = 1e-9;

}  // namespace

// At q = 2 the second term vanishes and the result is 1 for any lambda2. At q = 1 with lambda2 =
// 0.02 it is 0.5 + 0.01 = 0.51.
double mrwZeta(double q, double lambda2) {
  return q / 2 + lambda2 * q * (2 - q) / 2;
}

MrwSampler::MrwSampler(int increments, double lambda2, double integralScale)
    : increments_(increments), lambda2_(lambda2), integralScale_(integralScale) {
  if (increments < 1 || increments > FgnSampler::kMaxIncrements)
    throw std::invalid_argument("MrwSampler: increments must be 1 to 2^29, not " +
                                std::to_string(increments));
  if (!std::isfinite(lambda2) || lambda2 < 0)
    throw std::invalid_argument("MrwSampler: lambda2 must be finite and >= 0, not " +
                                std::to_string(lambda2));
  if (!std::isfinite(integralScale) || integralScale < 1)
    throw std::invalid_argument("MrwSampler: the integral scale must be finite and >= 1, not " +
                                std::to_string(integralScale));
  // The variance of omega is lambda2 ln T, the target at lag 0. With the mean at minus that
  // variance, E[exp(2 omega)] = exp(2 mean + 2 variance) = 1.
  mean_ = -lambda2 * portableLog(integralScale);
  cache_.resize(static_cast<std::size_t>(increments));

  std::size_t m = smoothSize(static_cast<std::size_t>(increments));
  std::vector<double> eigen;
  for (int attempt = 0;; ++attempt) {
    circulant_ = 2 * m;
    // A retry needs a plan and buffer of the new size, so the previous pair is released first.
    // Clearing the pointers keeps them from being left dangling if planning throws.
    if (plan_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    if (work_ != nullptr) fftw_free(work_);
    plan_ = nullptr;
    work_ = nullptr;
    const PortableTransform transform = planPortableTransform(circulant_, "MrwSampler");
    work_ = transform.work;
    plan_ = transform.plan;
    // The row is mirrored about m, which makes the eigenvalues real. With m = 4 the lags are 0 1 2
    // 3 4 3 2 1.
    for (std::size_t j = 0; j < circulant_; ++j)
      work_[j] = targetCovariance(j <= m ? j : circulant_ - j);
    fftw_execute(static_cast<fftw_plan>(plan_));
    eigen.resize(circulant_);
    double largest = 0.0, smallest = 0.0;
    for (std::size_t j = 0; j < circulant_; ++j) {
      eigen[j] = work_[j].real();
      largest = std::max(largest, eigen[j]);
      smallest = std::min(smallest, eigen[j]);
    }
    // The tolerance is relative to the largest eigenvalue. The last attempt is accepted whatever
    // its negative part, which the loop below then clips.
    if (smallest >= -kNegativeTolerance * largest || attempt == kMaxDoublings) break;
    m = smoothSize(2 * m);
  }
  double negative = 0.0, total = 0.0;
  for (double& e : eigen) {
    total += std::fabs(e);
    if (e < 0) {
      negative -= e;
      e = 0.0;
    }
  }
  // Eigenvalues 9 and -1 would give 1 / 10 = 0.1. With lambda2 = 0 all of them are zero, and the
  // test avoids 0 / 0.
  clippedShare_ = total > 0 ? negative / total : 0.0;
  scale_.resize(circulant_);
  // FFTW's transform is unnormalised, so the division by the circulant size belongs here; without
  // it the variance of omega would be too large by that factor.
  for (std::size_t j = 0; j < circulant_; ++j)
    scale_[j] = std::sqrt(eigen[j] / static_cast<double>(circulant_));
}

MrwSampler::~MrwSampler() {
  if (plan_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  if (work_ != nullptr) fftw_free(work_);
}

double MrwSampler::targetCovariance(std::size_t lag) const {
  const double gap = static_cast<double>(lag);
  // The cut is on the gap, but the logarithm uses gap + 1, so the last lag before it can be
  // slightly negative: T = 10.5 at lag 10 gives lambda2 ln(10.5 / 11).
  if (gap >= integralScale_) return 0.0;
  return lambda2_ * portableLog(integralScale_ / (gap + 1.0));
}

double MrwSampler::realisedCovariance(std::size_t lag) const {
  // c(lag) = (1 / 2m) sum_j lambda_j cos(2 pi j lag / 2m); lambda_j = 2m scale_j^2.
  const double n = static_cast<double>(circulant_);
  double sum = 0.0;
  for (std::size_t j = 0; j < circulant_; ++j) {
    // Reducing the product modulo the circulant size keeps the angle within one turn, where the
    // cosine loses less precision.
    const double angle = 2.0 * M_PI * static_cast<double>((j * lag) % circulant_) / n;
    sum += scale_[j] * scale_[j] * std::cos(angle);
  }
  return sum;
}

void MrwSampler::drawOmegaPair(StandardNormal& normal, std::span<double> a, std::span<double> b) {
  for (std::size_t j = 0; j < circulant_; ++j) {
    // The two draws are separate statements because the evaluation order of function arguments is
    // unspecified; swapping them would change the paths a seed gives.
    const double re = normal();
    const double im = normal();
    work_[j] = std::complex<double>(scale_[j] * re, scale_[j] * im);
  }
  fftw_execute(static_cast<fftw_plan>(plan_));
  for (int i = 0; i < increments_; ++i) {
    a[static_cast<std::size_t>(i)] = mean_ + work_[i].real();
    b[static_cast<std::size_t>(i)] = mean_ + work_[i].imag();
  }
}

MrwSampler::Workspace::Workspace(const MrwSampler& sampler) {
  // fftw_malloc gives the alignment that running the existing plan on another array requires.
  data_ =
      static_cast<std::complex<double>*>(fftw_malloc(sizeof(fftw_complex) * sampler.circulant_));
  if (data_ == nullptr) throw std::bad_alloc();
}

MrwSampler::Workspace::~Workspace() {
  fftw_free(data_);
}

void MrwSampler::drawOmegaPair(StandardNormal& normal, std::span<double> a, std::span<double> b,
                               Workspace& workspace) const {
  std::complex<double>* work = workspace.data_;
  for (std::size_t j = 0; j < circulant_; ++j) {
    const double re = normal();
    const double im = normal();
    work[j] = std::complex<double>(scale_[j] * re, scale_[j] * im);
  }
  auto* data = reinterpret_cast<fftw_complex*>(work);
  // The plan was made in place, so input and output must be the same array here too. Executing it
  // this way leaves work_ untouched, which is what allows concurrent draws with separate
  // workspaces.
  fftw_execute_dft(static_cast<fftw_plan>(plan_), data, data);
  for (int i = 0; i < increments_; ++i) {
    a[static_cast<std::size_t>(i)] = mean_ + work[i].real();
    b[static_cast<std::size_t>(i)] = mean_ + work[i].imag();
  }
}

// Calls alternate in how many normals they consume: one that draws a pair takes two per circulant
// entry plus one per increment, the next only one per increment. A walk therefore depends on the
// calls before it, and the shared cache and work_ rule out concurrent calls.
void MrwSampler::drawWalk(StandardNormal& normal, std::span<double> path) {
  if (path.size() != static_cast<std::size_t>(increments_) + 1)
    throw std::invalid_argument("MrwSampler::drawWalk: the path must hold increments + 1 values");
  std::vector<double> omega(static_cast<std::size_t>(increments_));
  if (cached_) {
    // The stored path is used once: clearing the flag makes the following call draw a new pair.
    omega.swap(cache_);
    cache_.resize(static_cast<std::size_t>(increments_));
    cached_ = false;
  } else {
    drawOmegaPair(normal, omega, cache_);
    cached_ = true;
  }
  double value = 0.0;
  path[0] = 0.0;
  for (int i = 0; i < increments_; ++i) {
    // The step's normal is drawn after omega is complete, so it is independent of its own
    // volatility factor.
    value += normal() * portableExp(omega[static_cast<std::size_t>(i)]);
    path[static_cast<std::size_t>(i) + 1] = value;
  }
}

}  // namespace lagsf::stats
