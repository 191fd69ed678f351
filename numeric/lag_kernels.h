// The lag-sum kernels: for every lag k = 1..1000 and j = 1..count-k in
// increasing order,
//
//   sums[k] = float( double(double(s[j+k]) - double(s[j]))^2 + double(sums[k]) )
//
// with the difference, the square and the sum each rounded to double on its
// own (never fused) and the sum stored to single precision after every term.
// Lags are independent, so the fast kernels give lags to SIMD lanes and to
// threads; each lag still adds its own terms in increasing j, so every kernel
// gives the reference kernel's bits.
#pragma once

#include <cstdint>

namespace lagsf {

inline constexpr std::int32_t kSeriesCapacity = 50000;  // positions of the series buffer
inline constexpr std::int32_t kLagCount = 1000;         // lags 1..1000

enum class LagKernel {
  kReference,  // the plain sequential loop
  kAvx2,       // 4 lags per lane group, AVX2
  kAvx512,     // 8 lags per lane group, AVX-512F
};

// Adds the terms of every lag onto `sums` (sums[k - 1] is lag k; entries are
// not cleared first). `series[i - 1]` is position i; the buffer holds
// kSeriesCapacity values. A count below 2 adds nothing; a count above
// kSeriesCapacity is treated as kSeriesCapacity, so nothing past the buffer
// is ever read. Returns the kernel that ran.
LagKernel addLagSums(const float* series, std::int32_t count, float* sums);

// The same with a chosen kernel (tests and benchmarks). A kernel the
// processor lacks falls back to the widest it has.
LagKernel addLagSums(const float* series, std::int32_t count, float* sums, LagKernel kernel);

// The kernel addLagSums uses: the widest the processor has, unless the
// environment variable LAGSF_KERNEL (reference, avx2, avx512) names another.
LagKernel selectedLagKernel();

// True when the processor (and operating system) can run the kernel.
bool lagKernelSupported(LagKernel kernel);

const char* lagKernelName(LagKernel kernel);

}  // namespace lagsf
