// The study's own exact fractional Gaussian noise, independent of the
// interval's sampler: Davies and Harte's embedding of size 2n with a real
// eigenvalue transform and a Hermitian half-spectrum turned into the sample
// by one complex-to-real FFT, driven by std::mt19937_64 and the Box-Muller
// transform (the interval's sampler uses a complex FFT of a smooth size and
// the polar method).
#pragma once

#include <cstdint>
#include <vector>

namespace lagsf::study {

class DaviesHarte {
 public:
  DaviesHarte(int n, double hurst);
  ~DaviesHarte();
  DaviesHarte(const DaviesHarte&) = delete;
  DaviesHarte& operator=(const DaviesHarte&) = delete;

  // n values of unit-variance fGn.
  std::vector<double> draw(std::uint64_t seed);

 private:
  int n_;
  std::vector<double> sqrtLambda_;  // 0..n
  double* real_ = nullptr;          // 2n
  void* spectrum_ = nullptr;        // n + 1 complex
  void* plan_ = nullptr;
};

// The exact autocovariance of unit-variance fGn at lag k, to 10^-12 relative
// up to k = 10^7.
double fgnCovariance(int k, double hurst);

}  // namespace lagsf::study
