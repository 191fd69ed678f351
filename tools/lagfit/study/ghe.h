// The generalized Hurst exponent (Di Matteo, Aste and Dacorogna 2003,
// 2005), from its definition, for comparison in the study.
//
//   K_q(tau) = <|x[t+tau] - x[t]|^q> / <|x[t]|^q>  ~  tau^(q H(q))
//
// over tau = 1..tauMax; q H(q) is the least-squares slope of ln K_q(tau)
// against ln tau, and, as its authors do, the slope is averaged over
// tauMax = 5..19 (the normalisation <|x|^q> does not change a slope). The
// walk's structure-function exponent is zeta(q) = q H(q), which is what is
// returned. x must hold no gap.
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

// zeta(q) = q H(q) for each order. Throws std::invalid_argument when x has
// fewer than 40 values or holds a NaN.
std::vector<double> gheZeta(std::span<const double> x, std::span<const double> orders,
                            int shortestMax = 5, int longestMax = 19);

}  // namespace lagsf::stats
