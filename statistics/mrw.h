// The log-normal multifractal random walk (MRW) of Bacry, Delour and Muzy
// (2001), discretised:
//
//   x[0] = 0,   x[t] = sum over i < t of eps[i] exp(omega[i])
//
// where eps are independent standard normals and omega is a stationary
// Gaussian process, independent of eps, with
//
//   Cov(omega[i], omega[j]) = lambda2 ln(T / (|i - j| + 1))   for |i - j| < T,
//                             0                               otherwise,
//
// (T the integral scale) and mean -lambda2 ln T, so that E[exp(2 omega)] = 1
// and E[x[t]^2] = t exactly. For lags k well below T its structure functions
// scale as E|x[t+k] - x[t]|^q ~ k^zeta(q) with
//
//   zeta(q) = q / 2 + lambda2 q (2 - q) / 2
//           = (H + lambda2 / 2) q - lambda2 q^2 / 2   with H = zeta(1) = (1 + lambda2) / 2,
//
// so zeta(2) = 1 whatever lambda2 (the walk's variance grows linearly) and
// the curve bends with curvature lambda2. Moments exist for every q, but at
// a finite length a sample moment of order above sqrt(2 / lambda2) is
// dominated by its largest term.
//
// omega is drawn by circulant embedding (Wood and Chan): the covariance of
// `increments` values is put in the first row of a circulant of size 2m
// (m >= increments, 5-smooth), whose eigenvalues are one FFT of that row;
// one complex FFT of independent normals scaled by the square roots of the
// eigenvalues then gives two independent paths of omega, the real and the
// imaginary parts. A truncated logarithm is not guaranteed to embed with
// non-negative eigenvalues: m is doubled (up to 3 times) until the most
// negative eigenvalue is below 1e-9 of the largest; what negative mass is
// left is set to zero and reported (clippedShare), which changes the
// covariance by at most that share of its sum.
//
// Reproducible like the fGn sampler (fgn.h): normals from StandardNormal,
// exp and ln by portableExp / portableLog, FFTW planned with FFTW_ESTIMATE
// and FFTW_NO_SIMD.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "statistics/fgn.h"

namespace lagsf::stats {

// The exponent of order q of the MRW above: q / 2 + lambda2 q (2 - q) / 2.
double mrwZeta(double q, double lambda2);

class MrwSampler {
 public:
  // 1 <= increments <= FgnSampler::kMaxIncrements, lambda2 >= 0 and finite,
  // integralScale >= 1 and finite (std::invalid_argument otherwise, naming
  // the value). lambda2 = 0 gives omega = 0: a Gaussian random walk.
  // std::bad_alloc when the transform's memory cannot be had.
  MrwSampler(int increments, double lambda2, double integralScale);
  ~MrwSampler();
  MrwSampler(const MrwSampler&) = delete;
  MrwSampler& operator=(const MrwSampler&) = delete;

  // Fills `a` and `b` (each `increments` long) with two independent paths
  // of omega, mean included. One FFT of size 2m.
  void drawOmegaPair(StandardNormal& normal, std::span<double> a, std::span<double> b);

  // A transform buffer of this sampler's size, so that threads that each
  // hold one draw from one sampler at once (FFTW executes one plan on
  // several arrays concurrently; the eigenvalues are only read).
  class Workspace {
   public:
    explicit Workspace(const MrwSampler& sampler);  // std::bad_alloc when it cannot be had
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

   private:
    friend class MrwSampler;
    std::complex<double>* data_ = nullptr;
  };

  // drawOmegaPair with the transform done in `workspace` (from this
  // sampler): the same paths for the same normals.
  void drawOmegaPair(StandardNormal& normal, std::span<double> a, std::span<double> b,
                     Workspace& workspace) const;

  // Fills `path` (increments + 1 values) with one walk x[0..increments]:
  // omega from the pair cache (every other call draws a new pair), eps from
  // `normal`.
  void drawWalk(StandardNormal& normal, std::span<double> path);

  // The covariance the sampler targets at lag `lag` >= 0.
  double targetCovariance(std::size_t lag) const;

  // The covariance the embedding actually realises at lag `lag`
  // (0 <= lag < increments), from its clipped eigenvalues: the target up to
  // rounding when nothing was clipped.
  double realisedCovariance(std::size_t lag) const;

  int size() const { return increments_; }
  std::size_t circulantSize() const { return circulant_; }
  // Share of the eigenvalues' absolute sum that was negative and set to 0.
  double clippedShare() const { return clippedShare_; }
  double mean() const { return mean_; }

 private:
  int increments_;
  double lambda2_;
  double integralScale_;
  double mean_;
  std::size_t circulant_ = 0;
  double clippedShare_ = 0.0;
  std::complex<double>* work_ = nullptr;
  void* plan_ = nullptr;
  std::vector<double> scale_;  // sqrt(max(eigenvalue, 0) / 2m)
  std::vector<double> cache_;  // the second omega path of the last pair
  bool cached_ = false;
};

}  // namespace lagsf::stats
