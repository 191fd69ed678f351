// Fractional Gaussian noise by circulant embedding (Davies and Harte) with
// common random numbers: a replicate is named by a stream seed, and the same
// seed gives the same normals at every exponent, so one replicate's statistic
// is a smooth function of H. That is what lets the interval be found from a
// few exponents (slope_inversion.h).
//
// Same construction as lagfit's FgnSampler (a complex FFT of size 2m of
// independent normals scaled by the square roots of the embedding's
// eigenvalues gives two independent samples, its real and imaginary parts);
// on integration, FgnSampler with a StandardNormal built from the stream
// seed does this job.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace lagsf::stats::exponent {

class CrnFgn {
 public:
  // 0 < hurst < 1, increments >= 1.
  CrnFgn(int increments, double hurst);
  ~CrnFgn();
  CrnFgn(const CrnFgn&) = delete;
  CrnFgn& operator=(const CrnFgn&) = delete;

  // Two independent samples of unit-variance fGn from stream `stream`.
  void drawPair(std::uint64_t stream, std::span<double> a, std::span<double> b);

  int size() const { return increments_; }

 private:
  int increments_;
  std::size_t circulant_;
  std::complex<double>* work_ = nullptr;
  void* plan_ = nullptr;
  std::vector<double> scale_;
};

}  // namespace lagsf::stats::exponent
