// The Whittle estimator of the Hurst exponent of fractional Gaussian noise:
// the H minimising the profiled Whittle contrast
//   Q(H) = ln( (1/m) sum_j I(l_j) / f_H(l_j) ) + (1/m) sum_j ln f_H(l_j)
// over the Fourier frequencies l_j = 2 pi j / n, j = 1..m = floor((n-1)/2),
// with I the periodogram of the (demeaned) increments and f_H the fGn
// spectral density up to its scale,
//   f_H(l) = (1 - cos l) sum_{k in Z} |l + 2 pi k|^(-2H-1)
// (terms |k| <= 3 summed, the rest by the midpoint-rule integral, whose
// error is far below the estimator's). H is found by golden-section search
// on [0.001, 0.999] refined to 1e-6.
#pragma once

#include <span>

namespace lagsf::study {

double whittleHurst(std::span<const double> increments);

}  // namespace lagsf::study
