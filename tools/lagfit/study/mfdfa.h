// Multifractal detrended fluctuation analysis (Kantelhardt et al. 2002),
// order-1 detrending, from its definition, for comparison in the study.
//
// Input: a walk x[0..N-1] without gaps. Its increments u[i] = x[i+1] - x[i]
// (M = N - 1 of them) are the analysed noise; the profile is
// Y(i) = sum_{j <= i} (u[j] - mean u), i.e. the walk less its linear drift.
// For a scale s the profile is cut into floor(M / s) segments from the
// start and as many from the end; in each, a least-squares line is removed
// and F^2(v, s) is the mean squared residual. Then
//   F_q(s) = ( mean over the 2 floor(M/s) segments of F^2(v, s)^(q/2) )^(1/q)
// and h(q) is the least-squares slope of ln F_q(s) against ln s.
//
// Conversion: F_q(s) ~ s^h(q) measures the profile's q-th order
// fluctuations at scale s, and the profile is the walk x, so the walk's
// structure-function exponent is zeta(q) = q h(q) (white noise: h = 1/2,
// zeta(q) = q / 2). The often quoted tau(q) = q h(q) - 1 is the mass
// exponent of the partition function, not zeta(q).
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

// Scales: `count` integers spaced evenly in ln s from smallest to largest
// (duplicates removed). h(q) for each order (q != 0). Throws
// std::invalid_argument when smallest < 4, largest > (N - 1) / 4, fewer
// than 3 distinct scales, or x holds a NaN.
std::vector<double> mfdfaHurst(std::span<const double> x, std::span<const double> orders,
                               int smallest, int largest, int count);

}  // namespace lagsf::stats
