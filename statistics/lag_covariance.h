// The covariance of the log mean squares y_k = ln(S(k) / (N - k)), k = 1..K,
// of fractional Brownian motion with Hurst exponent H, where
// S(k) = sum_j (x[j + k] - x[j])^2 over the N - k pairs of a series of N
// points.
//
// The sums are quadratic forms of a Gaussian vector, so their covariance is
// exact: Cov(S(k), S(l)) = 2 sum_{i,j} c_kl(j - i)^2, with c_kl(d) the
// covariance of the increments x[i + k] - x[i] and x[j + l] - x[j],
//   c_kl(d) = ( -|k - l - d|^2H + |k - d|^2H + |l + d|^2H - |d|^2H ) / 2,
// summed over the differences d = j - i with their counts of pairs: O(N) per
// pair of lags. The logarithm is taken by the delta method,
//   Cov(y_k, y_l) = Cov(S(k), S(l)) / (E S(k) E S(l)),  E S(k) = (N - k) k^2H,
// which holds to O(1/N) relative. The scale of the motion cancels. Above
// H = 3/4 the sums are dominated by a common long-memory component (the
// Rosenblatt-type limit of first-difference variations); it is in these
// second moments, so generalised least squares with this covariance removes
// it as second differences would.
#pragma once

#include <vector>

namespace lagsf::stats::exponent {

// K x K, row-major. Needs 0 < hurst < 1, K >= 1 and N > 2 K.
std::vector<double> logMeanSquareCovariance(int points, int lags, double hurst);

}  // namespace lagsf::stats::exponent
