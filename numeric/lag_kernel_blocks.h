// The pieces of the lag-sum kernels below addLagSums: the block routines of
// the wide kernels (each compiled for its own instruction set in a file of
// its own, and called only after the processor has been found to support
// it), and a form of addLagSums with a limit on threads for the benchmarks.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "numeric/lag_kernels.h"

namespace lagsf::kernels {

// Lags per block of the wide kernels: eight lane groups, so that eight
// independent convert-add-convert chains are in flight.
inline constexpr std::int32_t kAvx2BlockLags = 32;    // 8 groups of 4 lags
inline constexpr std::int32_t kAvx512BlockLags = 64;  // 8 groups of 8 lags

// Adds, for each lag k of firstLag .. firstLag + lagCount - 1 (lagCount at
// most the block size of the kernel), the terms j = firstTerm .. min(count - k,
// lastTerm) onto sums[k - 1] in increasing j; positions 1..count (2 <= count
// <= kMaxSeriesLength) may be read, and nothing else. A range split in two
// calls gives the bits of one call: the sums are kept in single precision
// between terms anyway.
void addLagBlockAvx2(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
                     std::int32_t lagCount, std::int32_t firstTerm, std::int32_t lastTerm);
void addLagBlockAvx512(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
                       std::int32_t lagCount, std::int32_t firstTerm, std::int32_t lastTerm);

// addLagSums with a chosen kernel and at most `maxThreads` threads (1: the
// calling thread alone; 0: as many as are useful), never more than the
// caller's usable cores. The reference kernel always runs on one thread.
// With `stop`, no block of lags (no lag, with the reference kernel) begins
// once it reads true (addLagSumsUnlessStopped). Only the terms j up to
// `lastTerm` are added (0: every term; addBlockLagSums).
LagKernel addLagSumsThreaded(std::span<const float> series, std::span<float> sums, LagKernel kernel,
                             int maxThreads, const std::atomic<bool>* stop = nullptr,
                             std::int32_t lastTerm = 0);

}  // namespace lagsf::kernels
