// Where lagfit draws no series: the limit law of the mean squares.
//
// The mean squares M(k) = S(k) / (N - k) of fractional Brownian motion are
// quadratic forms of a Gaussian vector. Below H = 3/4 they are jointly
// asymptotically normal (Breuer and Major 1983), and below H = 5/8 at the
// classical rate: the Kolmogorov distance between a normalised quadratic
// variation of fBm and the normal law is O(N^-1/2) there, against
// O(N^-1/2 ln^(3/2) N) at 5/8 and O(N^(4H - 3)) between 5/8 and 3/4 (Nourdin
// and Peccati 2009), where it is 0.1 at N = 10^5 and H = 0.7. Their exact
// covariance is known (lag_covariance.h). So for long series at H up to 5/8
// nothing is lost by drawing the mean squares themselves, a vector of K
// values, instead of series of N points:
//   * the interval of the default estimate is the test inversion under the
//     estimate's normal law, T ~ N(2H, v(H)), v the GLS model variance
//     (slope_inversion.h, invertNormalTest), made only when the whole
//     interval lies at or below 5/8;
//   * the line check's and the parametric bootstrap's curves are Gaussian
//     mean squares M(k) = k^2H (1 + e_k), e ~ N(0, R(H)), R the exact relative
//     covariance of the sums over the fit range's lags, made only when the
//     simulated exponent is at or below 5/8 and the range ends at lag 100 or
//     before (R costs K^3: 0.13 s at K = 100, 3.4 s at 300, on 10^6 points).
// A long series nearer H = 3/4, or above it, where the limit is reached
// slowly or is not normal at all, is simulated as a shorter one is. The
// study of this switch is tools/lagfit/study/normal_theory.md.
//
// Seeded and portable: the same arguments give the same bits everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace lagsf::stats {

inline constexpr int kNormalTheoryPoints = 100000;   // N from which the limit law is used
inline constexpr double kNormalTheoryHurst = 0.625;  // the highest H it is used at
inline constexpr int kNormalTheoryLags = 100;        // the last lag of Gaussian curves

// Whether a series of `points` values at exponent `hurst` is in the range
// where its mean squares are drawn from their limit law.
bool normalTheoryHolds(int points, double hurst);

// The same for curves of lags up to `lastLag`.
bool normalCurvesHold(int points, double hurst, int lastLag);

// `count` draws of the lag sums S(k), k = 1..lastLag, of a series of
// `points` values at `hurst` under the Gaussian limit: S(k) = (N - k) k^2H
// (1 + e_k), e ~ N(0, R) with R the exact relative covariance of the sums,
// drawn from one stream made of `seed`; each handed to `use(r, sums)` in
// order, stored to single precision as the kernel stores a sum (a draw
// with 1 + e_k <= 0, which is many standard deviations away at these N, has
// that sum 0, as a zero sum of a series would be). Throws
// std::invalid_argument outside normalCurvesHold's range, and
// std::domain_error when R is not positive definite.
void gaussianLagSums(int points, int lastLag, double hurst, int count, std::uint64_t seed,
                     const std::function<void(int, const std::vector<float>&)>& use);

}  // namespace lagsf::stats
