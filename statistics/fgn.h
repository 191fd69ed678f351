// Fractional Gaussian noise of a given Hurst exponent, exact in distribution,
// by circulant embedding (Davies and Harte; Wood and Chan): the covariance
// gamma(k) = (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2 of n increments is embedded
// in a circulant of size 2m (m >= n), whose eigenvalues are one FFT of its
// first row; one complex FFT of independent normals scaled by their square
// roots then gives two independent samples (its real and imaginary parts).
// For fractional Gaussian noise the minimal embedding is non-negative
// definite for every H in (0, 1) when the covariance keeps its digits (see
// fgnAutocovariance), so the method does not fall back; an embedding with a
// negative eigenvalue is never clipped.
//
// Reproducible on every machine for the same seed: the random numbers are
// std::mt19937_64's (Twister64 below; the language fixes the sequence),
// through a normal transform written here (std::normal_distribution differs between
// libraries), the logarithm and exponential below use only +, -, *, / and
// sqrt (the C library's may differ in the last bit between processor
// variants), and FFTW is planned with FFTW_ESTIMATE and FFTW_NO_SIMD, so the
// plan depends on the size alone and runs scalar codelets whatever vector
// units the processor has.
#pragma once

#include <complex>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace lagsf::stats {

// ln x for positive finite x, within a few units in the last place, from
// arithmetic alone (the same bits on every IEEE machine).
double portableLog(double x);

// e^x for |x| < 700, within a few units in the last place, from arithmetic
// alone.
double portableExp(double x);

// portableLog and portableExp of each value of `in` into `out` (of the same
// size; in and out may be the same): the same bits as one at a time, eight
// at once where the lanes allow (positive normal numbers for the logarithm,
// |x| < 700 for the exponential), the rest one at a time. The magnitudes of
// long walks take millions of them.
void portableLogs(std::span<const double> in, std::span<double> out);
void portableExps(std::span<const double> in, std::span<double> out);

// e^x - 1 for |x| < 700, within a few units in the last place also where it
// is near 0 (the series there, where e^x - 1 would cancel); arithmetic alone.
double portableExpm1(double x);

// gamma(k) = (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2, the autocovariance of
// unit-variance fractional Gaussian noise at lag k, within a few units in
// the last place at every k and every 0 < H < 1, from arithmetic alone.
// The three powers of the definition agree in all but their last digits at
// large k (at k = 10^6 gamma is 10^-12 of them), so past lag 1 it is
// summed as k^2H times the binomial series sum_j binom(2H, 2j) k^-2j, whose
// terms all have the sign of 2H - 1. Exactly 0 at H = 1/2 for k >= 1.
// std::invalid_argument outside 0 < H < 1.
double fgnAutocovariance(double k, double hurst);

// splitmix64's finaliser: spreads the bits of a seed mixture over all 64.
std::uint64_t mixBits(std::uint64_t x);

// The seed of pair p's normals in a run seeded `seed` (splitmix64 of their
// mixture): every pair has a stream of its own, so pairs can be drawn in any
// order, on any number of threads, with the same result.
std::uint64_t pairSeed(std::uint64_t seed, std::uint64_t pair);

// The 64-bit Mersenne twister: std::mt19937_64's sequence for the same seed
// (the standard fixes it, the seeding included), its state regenerated 312
// words at a time and tempered into a buffer, the twist's constant taken by
// a mask rather than a branch so that the compiler can put the words in
// vector registers: about 1 ns a number here against libstdc++'s 4.5.
class Twister64 {
 public:
  explicit Twister64(std::uint64_t seed);
  std::uint64_t operator()() {
    if (next_ == kWords) regenerate();
    return out_[next_++];
  }

 private:
  static constexpr int kWords = 312;
  void regenerate();

  std::uint64_t state_[kWords];
  std::uint64_t out_[kWords];
  int next_ = kWords;
};

// Standard normal variates: Marsaglia's polar method over mt19937_64. They
// are made a block at a time (the logarithms of a block at once, lane by
// lane in the same operations as portableLog), in the order one at a time
// would give them: the same sequence, faster.
class StandardNormal {
 public:
  explicit StandardNormal(std::uint64_t seed) : random_(seed) {}
  double operator()() {
    if (next_ == filled_) refill();
    return buffer_[next_++];
  }

 private:
  static constexpr int kCandidates = 256;  // pairs of uniforms per block
  void refill();

  Twister64 random_;  // std::mt19937_64's sequence
  std::vector<double> buffer_ = std::vector<double>(2 * kCandidates);
  int next_ = 0;
  int filled_ = 0;
};

// Draws fractional Gaussian noise of unit variance, `increments` values per
// sample. Building it plans the FFT and forms the eigenvalues once; each
// drawPair() costs one FFT of size 2m. Not thread-safe (FFTW's planner).
class FgnSampler {
 public:
  // The most increments a sampler draws: its FFT's size, twice a 5-smooth
  // number at least this, must be counted in an int.
  static constexpr int kMaxIncrements = 1 << 29;

  // 0 < hurst < 1, 1 <= increments <= kMaxIncrements (std::invalid_argument
  // otherwise). std::bad_alloc when the transform's memory cannot be had:
  // it is asked for before FFTW plans, since FFTW ends the process when it
  // cannot allocate.
  FgnSampler(int increments, double hurst);
  ~FgnSampler();
  FgnSampler(const FgnSampler&) = delete;
  FgnSampler& operator=(const FgnSampler&) = delete;

  // Fills `a` and `b` (each `increments` long) with two independent samples.
  void drawPair(StandardNormal& normal, std::span<double> a, std::span<double> b);

  // A transform buffer of this sampler's size. Threads that each hold one
  // can draw from one sampler at once: FFTW executes one plan on different
  // arrays concurrently, and the eigenvalues are only read.
  class Workspace {
   public:
    explicit Workspace(const FgnSampler& sampler);  // std::bad_alloc when it cannot be had
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

   private:
    friend class FgnSampler;
    std::complex<double>* data_ = nullptr;
  };

  // drawPair with the transform done in `workspace` (which must come from
  // this sampler): the same samples for the same normals.
  void drawPair(StandardNormal& normal, std::span<double> a, std::span<double> b,
                Workspace& workspace) const;

  int size() const { return increments_; }

  // How many times the minimal embedding was doubled to be non-negative
  // definite: 0 for every fractional Gaussian noise (its covariance is kept
  // to its last digits), so anything else tells of a fault.
  int embeddingDoublings() const { return doublings_; }

 private:
  int increments_;
  int doublings_ = 0;
  std::size_t circulant_;  // 2m
  std::complex<double>* work_ = nullptr;
  void* plan_ = nullptr;
  std::vector<double> scale_;  // sqrt(lambda_k / 2m)

  void fillAndTransform(StandardNormal& normal, std::complex<double>* work) const;
  // Plans the transform of size 2m and forms the eigenvalues' roots; false
  // (the transform kept for the caller to free) when one is negative.
  bool embed(std::size_t m, double hurst);
};

// The smallest m >= n whose only prime factors are 2, 3 and 5, which FFTW
// transforms fastest.
std::size_t smoothSize(std::size_t n);

// An in-place forward complex FFT of `size` points over a buffer from
// fftw_malloc, planned with FFTW_ESTIMATE | FFTW_NO_SIMD so that the plan,
// and its bits, depend on the size alone. The caller owns both (fftw_free,
// fftw_destroy_plan). std::bad_alloc when the memory cannot be had: it is
// asked for before FFTW's planner, which ends the process when it cannot
// allocate. std::runtime_error naming `owner` when FFTW makes no plan.
struct PortableTransform {
  std::complex<double>* work = nullptr;
  void* plan = nullptr;
};
PortableTransform planPortableTransform(std::size_t size, const char* owner);

}  // namespace lagsf::stats
