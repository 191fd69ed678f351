// Wavelet leaders and their log-cumulant c2 (Wendt, Abry and Jaffard
// 2007), from the definitions, for comparison in the study.
//
// Coefficients: the Haar wavelet of the walk x with L1 normalisation, at
// octave j (scale 2^j) and position k: d(j, k) = 2^-j (sum of x over
// [k 2^j, k 2^j + 2^(j-1)) - sum over the next 2^(j-1) values). Leaders:
// L(j, k) = the largest |d(j', k')| over the dyadic intervals of octave j'
// <= j inside the union of the interval (j, k) and its two neighbours.
// C2(j), the variance of ln L(j, .) over k, is c20 + c2 ln 2^j; for a
// log-normal cascade c2 = -lambda2. One vanishing moment is enough for a
// walk (0 < H < 1).
#pragma once

#include <span>

namespace lagsf::stats {

// -c2 by least squares of C2(j) on j ln 2 over octaves first..last
// (std::invalid_argument when fewer than 3 octaves have 3 leaders or more,
// or x holds a NaN).
double waveletLeaderLambda2(std::span<const double> x, int first, int last);

}  // namespace lagsf::stats
