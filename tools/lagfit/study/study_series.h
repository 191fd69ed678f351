// Synthetic series for the line-check study: exact fractional Gaussian noise
// by circulant embedding (Davies and Harte) and the alternatives the check
// must see. Every generator draws from the Random it is given, so a study
// run is fixed by its seeds.
#pragma once

#include <complex>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace study {

using Random = std::mt19937_64;

// Draws fractional Gaussian noise of unit variance, n values per sample,
// by circulant embedding of size 2m (m >= n a power of 2); one FFT gives two
// independent samples (real and imaginary parts).
class FgnSampler {
 public:
  FgnSampler(int n, double hurst);
  ~FgnSampler();
  FgnSampler(const FgnSampler&) = delete;
  FgnSampler& operator=(const FgnSampler&) = delete;
  void drawPair(Random& random, std::vector<double>& a, std::vector<double>& b);

 private:
  int n_;
  std::size_t size_;
  std::complex<double>* work_;
  void* plan_;
  std::vector<double> scale_;
};

// fBm path of n points starting at 0 (cumulative sum of n - 1 fGn steps).
std::vector<double> fbm(int n, double hurst, Random& random);

// ln(S(k) / (n - k)) for k = 1..lastLag, S(k) the sum of squared lag-k
// differences.
std::vector<double> ordinates(std::span<const double> series, int lastLag);

// Stationary AR(2) with complex roots of modulus r and argument 2 pi / period.
std::vector<double> quasiCycle(int n, double period, double r, Random& random);
// Sine of the period whose phase drifts as a random walk of step sd `drift`.
std::vector<double> driftingSine(int n, double period, double drift, Random& random);
// Ornstein-Uhlenbeck sampled at unit steps, correlation time tau, unit variance.
std::vector<double> ornsteinUhlenbeck(int n, double tau, Random& random);
// Poisson counts of rate mean (1 + depth sin(2 pi t / period + phase)).
std::vector<double> poissonCycle(int n, double mean, double depth, double period, Random& random);
// Symmetric alpha-stable steps (Chambers-Mallows-Stuck), summed.
std::vector<double> stableWalk(int n, double alpha, Random& random);
// Gaussian random walk of unit steps.
std::vector<double> randomWalk(int n, Random& random);
// Adds independent normal noise of standard deviation sd.
void addNoise(std::vector<double>& x, double sd, Random& random);

}  // namespace study
