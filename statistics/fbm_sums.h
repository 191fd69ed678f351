// The lag sums of simulated fractional Brownian motion, had in one of three
// ways, and the one rule that chooses among them. Every simulation of
// lagfit's (the test inversion of the exponent, the parametric bootstrap and
// the line check's curves, the scaling-range search's curves) takes its sums
// from here.
//
//   * kSeries: N - 1 increments of fGn by circulant embedding (fgn.h),
//     summed into the series lagsf would keep (single precision), and its
//     sums formed by lagsf's kernel: the sums exactly as the table's were.
//     The cost is an FFT of 2N points and K N operations per series.
//   * kNormalLimit: Gaussian sums with the exact covariance, their limit law
//     for a long series at H up to 5/8 (normal_theory.h). One stream for
//     all the draws, and not used where draws at several exponents must
//     share their normals.
//   * kLaw: the sums drawn from their law (spectral_sums.h): the low
//     frequencies exactly, the rest Gaussian with the exact remaining
//     covariance; any H, about 0.1 ms a draw whatever N.
//
// Replicate 2p and 2p + 1 come from pair p's own stream (pairSeed) with
// kSeries and kLaw, so draws at several exponents share their normals (the
// test inversion's common random numbers) and the result does not depend on
// the thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace lagsf::stats {

enum class FbmSums { kSeries, kNormalLimit, kLaw };

// N from which the sums are drawn from their law instead of simulated, and
// the last lag up to which they are (the law's covariance costs K^3).
inline constexpr int kSumsLawPoints = 100000;
inline constexpr int kSumsLawLags = 100;

// The way to the sums of lags 1..lastLag of `points` values at `hurst`:
// kNormalLimit where its law holds (normalCurvesHold), kLaw from
// kSumsLawPoints values and up to lag kSumsLawLags, else kSeries.
// `sharedNormals`: the draws must share their normals with draws at other
// exponents (the test inversion), which the normal limit's do not.
FbmSums fbmSumsMethod(int points, int lastLag, double hurst, bool sharedNormals);

// Draws `count` replicates' sums of lags 1..lastLag of fBm of `points`
// values at `hurst` by `method` and hands each to use(r, sums, thread) (a
// replicate with a zero sum keeps it, as a series' table would end there).
// Thread t of `threads` takes pairs t, t + threads, ...; the replicates of
// kNormalLimit are drawn in order on the calling thread (thread 0). What
// `use` throws stops the other threads and is rethrown here.
// std::domain_error when the law of kLaw or
// kNormalLimit cannot be formed (a covariance that rounding leaves short of
// positive semi-definite): the caller simulates series instead.
void drawFbmSums(int points, int lastLag, double hurst, int count, std::uint64_t seed, int threads,
                 FbmSums method, const std::function<void(int, std::span<const float>, int)>& use);

}  // namespace lagsf::stats
