// The lag blocks of a wide kernel shared out among threads: used by
// addLagSums and by the lag-sum stream. Never included by the files compiled
// for one instruction set (no standard-library code may be emitted there).
#pragma once

#include <atomic>
#include <cstdint>

#include "numeric/lag_kernel_blocks.h"
#include "numeric/lag_kernels.h"

namespace lagsf::kernels {

// Below this count a second thread costs more than it saves.
inline constexpr std::int32_t kThreadedMinimumCount = 4096;
// More threads than this would only share the few lag blocks more thinly.
inline constexpr int kMaxThreads = 8;

// The kernel that runs when `wanted` is asked for: the wanted one when the
// processor has it and it passed its start-up check, otherwise the widest
// that did.
LagKernel kernelThatRuns(LagKernel wanted);

// Lags per block of a wide kernel, and the number of blocks of lags 1..lagCount.
std::int32_t blockLags(LagKernel kernel);
std::int32_t lagBlocks(LagKernel kernel, std::int32_t lagCount);
// The blocks of the program's lags 1..1000 in the narrowest wide kernel.
inline constexpr std::int32_t kMaxLagBlocks = (kLagCount + kAvx2BlockLags - 1) / kAvx2BlockLags;

// Block `block` (from 0) of lags 1..lagCount of a wide kernel: for each of
// its lags k, the terms j = firstTerm .. min(count - k, lastTerm).
void addLagBlock(LagKernel kernel, const float* series, std::int32_t count, float* sums,
                 std::int32_t lagCount, std::int32_t block, std::int32_t firstTerm,
                 std::int32_t lastTerm);

// The lag blocks of lags 1..lagCount of one wide kernel, shared out among the
// threads that call work(): block b takes, for each of its lags k, the terms
// j = firstTerms[b] .. min(count - k, lastTerm) (from term 1 when firstTerms
// is null). Lags are independent, so which thread forms a block changes no
// bit.
class LagBlockShare {
 public:
  LagBlockShare(LagKernel kernel, const float* series, std::int32_t count, float* sums,
                std::int32_t lagCount, const std::int32_t* firstTerms, std::int32_t lastTerm);
  // Forms blocks until none is left, or until `stop` (when given) reads
  // true: a block begun is finished, no other begins.
  void work();
  void stopWhen(const std::atomic<bool>* stop) { stop_ = stop; }

 private:
  LagKernel kernel_;
  const float* series_;
  std::int32_t count_;
  float* sums_;
  std::int32_t lagCount_;
  const std::int32_t* firstTerms_;
  std::int32_t lastTerm_;
  const std::atomic<bool>* stop_ = nullptr;
  std::atomic<std::int32_t> nextBlock_{0};
};

// Runs share.work() on the caller and on up to `extraThreads` more threads
// (at most kMaxThreads - 1, and no more than there are other processors),
// each started on a processor other than the caller's, and waits for them.
void workShared(LagBlockShare& share, int extraThreads);

// The cores the caller may use (platform::usableCores), at most
// kMaxThreads: the number of threads worth giving a long series.
int usefulThreads();

// The block routines of the wide kernels, through which every wide sum is
// formed (null where the build has no such kernel). Replaceable so that a
// test can give the start-up check a kernel that gets other bits, and see it
// refused.
using LagBlockRoutine = void (*)(const float* series, std::int32_t count, float* sums,
                                 std::int32_t firstLag, std::int32_t lagCount,
                                 std::int32_t firstTerm, std::int32_t lastTerm);
struct WideKernelRoutines {
  LagBlockRoutine avx2;
  LagBlockRoutine avx512;
};
WideKernelRoutines& wideKernelRoutines();

// Forgets the outcome of the start-up checks, so that the next call checks
// each wide kernel again (tests). Not safe while sums are being formed.
void forgetSelfChecks();

}  // namespace lagsf::kernels
