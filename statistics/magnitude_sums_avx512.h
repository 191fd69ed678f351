// The AVX-512 copy of the magnitudes' lagged sums (magnitudes.cpp): over
// j = 0 .. common - 1, for the eight lags t[0..7], the sums of c[j], of
// c[j + t[l]] and of their products and the count of the pairs whose
// product is not NaN (all pairs when `gaps` is false; the sums of c[j] and
// c[j + t[l]] only when `means`), each lag's sums the same chain of
// additions, in increasing j, as one lag at a time would make. Call it only
// where the processor has AVX-512F (where selectedLagKernel() is the
// AVX-512 kernel).
#pragma once

#include <cstddef>

namespace lagsf::stats {

void lagBlockSumsAvx512(const double* c, const std::size_t* t, std::size_t common, bool means,
                        bool gaps, double* first, double* second, double* product,
                        std::size_t* pairs);

}  // namespace lagsf::stats
