// The lag-sum kernels: the reference loop, the choice of kernel, the start-up
// self-check of the wide kernels, and the split of lag blocks over threads.
//
// Must never: read a series position outside the series or write a sum
// outside the sums, reorder the terms of a lag, run a wide kernel the
// processor or the operating system lacks (or one that failed its check),
// or leave a thread running after addLagSums returns.
#include "numeric/lag_kernels.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/lag_block_share.h"
#include "numeric/lag_kernel_blocks.h"
#include "platform/cpu_features.h"
#include "platform/platform.h"
#include "platform/threads.h"

#if !defined(LAGSF_WIDE_KERNELS)
#error "LAGSF_WIDE_KERNELS must be defined by the build (0 or 1)"
#endif

namespace lagsf {

namespace {

// The plain sequential loop: lag by lag, term by term in increasing j, each
// operation rounded on its own, the sum stored to single precision after
// every term. Its long convert-add-convert chain makes it slow; it is the
// measure of every other kernel. Lags 1..lagCount, lagCount < count, terms
// j up to lastTerm; with `stop`, no lag begins once it reads true.
void addLagSumsReference(const float* series, std::int32_t count, float* sums,
                         std::int32_t lagCount, const std::atomic<bool>* stop,
                         std::int32_t lastTerm) {
  for (std::int32_t k = 1; k <= lagCount; ++k) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    float sum = sums[k - 1];
    const std::int32_t last = count - k < lastTerm ? count - k : lastTerm;
    for (std::int32_t j = 1; j <= last; ++j) {
      const double d = static_cast<double>(series[j + k - 1]) - static_cast<double>(series[j - 1]);
      const double square = d * d;
      sum = static_cast<float>(square + static_cast<double>(sum));
    }
    sums[k - 1] = sum;
  }
}

// True when the build holds the kernel and the processor can run it.
bool processorHas(LagKernel kernel) {
  switch (kernel) {
    case LagKernel::kReference:
      return true;
    case LagKernel::kAvx2:
      return LAGSF_WIDE_KERNELS && platform::cpuHas(platform::CpuFeature::kAvx2);
    case LagKernel::kAvx512:
      return LAGSF_WIDE_KERNELS && platform::cpuHas(platform::CpuFeature::kAvx512F);
  }
  return false;
}

// Lags 1..lagCount from term 1 to lastTerm, the blocks shared out among up
// to `threads` threads (the caller among them).
void addLagSumsWide(LagKernel kernel, const float* series, std::int32_t count, float* sums,
                    std::int32_t lagCount, int threads, const std::atomic<bool>* stop,
                    std::int32_t lastTerm) {
  kernels::LagBlockShare share(kernel, series, count, sums, lagCount, nullptr, lastTerm);
  share.stopWhen(stop);
  kernels::workShared(share, threads - 1);
}

// Positions 1..100 of a series whose lag sums a fused multiply-add or a
// wider intermediate would change: every lag k from 2 to 98 adds first 4096^2
// and then (1 + 2^-30)^2, whose double sum 16777217 + 2^-29 is a tie in double
// precision; rounded to even it gives 16777217, again a tie, stored as
// 16777216. A fused (or wider) evaluation keeps the 2^-60 of the square, goes
// above the tie and stores 16777218. Over all lags, the main lane loop of the
// first blocks takes these terms, as well as the per-group and one-lag tails;
// over 35 lags, the lags that do not fill a lane group take them in a group
// of their own.
//
// The reference bits are formed for lags 1 and 2 only: every lag from 2 on
// has the same terms (4096^2, then (1 + 2^-30)^2, then only zeros, which
// leave a sum as it is), so its sum is lag 2's. The full reference loop
// over 99 lags is a long serial chain, the slowest part of a short run.
constexpr std::int32_t kCheckCount = 100;
constexpr std::int32_t kCheckLagCounts[] = {kLagCount, 35};

bool selfCheckPasses(LagKernel kernel) {
  float series[kCheckCount];
  series[0] = -4095.0f;
  series[1] = -0x1p-30f;
  for (std::int32_t i = 2; i < kCheckCount; ++i)
    series[i] = 1.0f;
  for (const std::int32_t lags : kCheckLagCounts) {
    float expected[kLagCount] = {};
    float actual[kLagCount] = {};
    const std::int32_t lagCount = lags < kCheckCount ? lags : kCheckCount - 1;
    addLagSumsReference(series, kCheckCount, expected, 2, nullptr, kCheckCount);
    for (std::int32_t k = 3; k <= lagCount; ++k)
      expected[k - 1] = expected[1];
    addLagSumsWide(kernel, series, kCheckCount, actual, lagCount, 1, nullptr, kCheckCount);
    if (std::memcmp(expected, actual, sizeof expected) != 0 || expected[1] != 16777216.0f)
      return false;
  }
  return true;
}

enum CheckState : int { kUnchecked = 0, kPassed = 1, kFailed = 2 };
std::atomic<int> avx2State{kUnchecked};
std::atomic<int> avx512State{kUnchecked};

// True when the processor has the kernel and the kernel gives the reference
// bits on the check series (checked once per process).
bool usable(LagKernel kernel) {
  if (kernel == LagKernel::kReference) return true;
  if (!processorHas(kernel)) return false;
  std::atomic<int>& state = kernel == LagKernel::kAvx512 ? avx512State : avx2State;
  int seen = state.load(std::memory_order_acquire);
  if (seen == kUnchecked) {
    seen = selfCheckPasses(kernel) ? kPassed : kFailed;
    state.store(seen, std::memory_order_release);
  }
  return seen == kPassed;
}

// The widest usable kernel no wider than `kernel`.
LagKernel widestUsable(LagKernel kernel) {
  if (kernel == LagKernel::kAvx512 && usable(LagKernel::kAvx512)) return LagKernel::kAvx512;
  if (kernel != LagKernel::kReference && usable(LagKernel::kAvx2)) return LagKernel::kAvx2;
  return LagKernel::kReference;
}

}  // namespace

namespace kernels {

WideKernelRoutines& wideKernelRoutines() {
#if LAGSF_WIDE_KERNELS
  static WideKernelRoutines routines{addLagBlockAvx2, addLagBlockAvx512};
#else
  static WideKernelRoutines routines{nullptr, nullptr};
#endif
  return routines;
}

void forgetSelfChecks() {
  avx2State.store(kUnchecked, std::memory_order_release);
  avx512State.store(kUnchecked, std::memory_order_release);
}

std::int32_t blockLags(LagKernel kernel) {
  return kernel == LagKernel::kAvx512 ? kAvx512BlockLags : kAvx2BlockLags;
}

std::int32_t lagBlocks(LagKernel kernel, std::int32_t lagCount) {
  return (lagCount + blockLags(kernel) - 1) / blockLags(kernel);
}

LagBlockShare::LagBlockShare(LagKernel kernel, const float* series, std::int32_t count, float* sums,
                             std::int32_t lagCount, const std::int32_t* firstTerms,
                             std::int32_t lastTerm)
    : kernel_(kernel),
      series_(series),
      count_(count),
      sums_(sums),
      lagCount_(lagCount),
      firstTerms_(firstTerms),
      lastTerm_(lastTerm) {}

void addLagBlock(LagKernel kernel, const float* series, std::int32_t count, float* sums,
                 std::int32_t lagCount, std::int32_t block, std::int32_t firstTerm,
                 std::int32_t lastTerm) {
  const std::int32_t lagsPerBlock = blockLags(kernel);
  const std::int32_t firstLag = 1 + block * lagsPerBlock;
  const std::int32_t blockCount =
      lagCount - firstLag + 1 < lagsPerBlock ? lagCount - firstLag + 1 : lagsPerBlock;
  const WideKernelRoutines& routines = wideKernelRoutines();
  const LagBlockRoutine routine = kernel == LagKernel::kAvx512 ? routines.avx512 : routines.avx2;
  routine(series, count, sums, firstLag, blockCount, firstTerm, lastTerm);
}

void LagBlockShare::work() {
  const std::int32_t blocks = lagBlocks(kernel_, lagCount_);
  for (;;) {
    const std::int32_t block = nextBlock_.fetch_add(1, std::memory_order_relaxed);
    if (block >= blocks) return;
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return;
    const std::int32_t firstTerm = firstTerms_ != nullptr ? firstTerms_[block] : 1;
    addLagBlock(kernel_, series_, count_, sums_, lagCount_, block, firstTerm, lastTerm_);
  }
}

void workShared(LagBlockShare& share, int extraThreads) {
  // Started with pthread_create (no exception, no allocation): a worker that
  // cannot be had leaves its blocks to the others and the caller.
  platform::Thread workers[kMaxThreads];
  const auto body = [](void* argument) {
    FpEnvironment::establish();
    static_cast<LagBlockShare*>(argument)->work();
  };
  std::size_t started = 0;
  if (extraThreads > 0) {
    // Each worker starts on a processor other than the one the caller is on
    // now, so that it does not begin by waiting behind the caller.
    const std::vector<int> others = platform::otherProcessors();
    const std::size_t wanted = static_cast<std::size_t>(extraThreads);
    for (std::size_t i = 0; i < wanted && i < others.size() && i < std::size(workers); ++i) {
      if (!workers[i].start(body, &share, others[i])) break;
      ++started;
    }
  }
  share.work();
  for (std::size_t i = 0; i < started; ++i)
    workers[i].join();
}

int usefulThreads() {
  const int cores = platform::usableCores();
  return cores < kMaxThreads ? cores : kMaxThreads;
}

LagKernel kernelThatRuns(LagKernel wanted) {
  // A wanted kernel the processor lacks gives way to the widest it has.
  LagKernel ran = lagKernelSupported(wanted) ? wanted : widestUsable(LagKernel::kAvx512);
  if (!usable(ran)) ran = widestUsable(ran);
  return ran;
}

LagKernel addLagSumsThreaded(std::span<const float> series, std::span<float> sums, LagKernel kernel,
                             int maxThreads, const std::atomic<bool>* stop, std::int32_t lastTerm) {
  if (series.size() > kMaxSeriesLength)
    throw std::length_error("lag sums: a series of more than 2^30 values");
  const LagKernel ran = kernelThatRuns(kernel);
  if (series.size() < 2 || sums.empty()) return ran;
  const auto count = static_cast<std::int32_t>(series.size());
  if (lastTerm < 1 || lastTerm > count) lastTerm = count;
  // Lags from N on have no terms: their entries stay as they are.
  const std::int32_t lagCount =
      sums.size() < series.size() ? static_cast<std::int32_t>(sums.size()) : count - 1;
  if (ran == LagKernel::kReference) {
    addLagSumsReference(series.data(), count, sums.data(), lagCount, stop, lastTerm);
    return ran;
  }
  int threads = 1;
  if (count >= kThreadedMinimumCount && (maxThreads > 1 || maxThreads < 1)) {
    const int useful = usefulThreads();
    threads = maxThreads < 1 || useful < maxThreads ? useful : maxThreads;
    // Blocks go to whichever thread asks next and take about as long each:
    // the fewest threads that finish in as few rounds of blocks as these
    // would (16 blocks on 7 threads take 3 rounds, as on 6).
    const std::int32_t blocks = lagBlocks(ran, lagCount);
    const std::int32_t rounds = (blocks + threads - 1) / threads;
    threads = static_cast<int>((blocks + rounds - 1) / rounds);
  }
  addLagSumsWide(ran, series.data(), count, sums.data(), lagCount, threads, stop, lastTerm);
  return ran;
}

}  // namespace kernels

LagKernel addLagSums(std::span<const float> series, std::span<float> sums) {
  return kernels::addLagSumsThreaded(series, sums, selectedLagKernel(), kernels::kMaxThreads);
}

LagKernel addLagSums(std::span<const float> series, std::span<float> sums, LagKernel kernel) {
  return kernels::addLagSumsThreaded(series, sums, kernel, kernels::kMaxThreads);
}

LagKernel addLagSumsOnThreads(std::span<const float> series, std::span<float> sums, int threads) {
  return kernels::addLagSumsThreaded(series, sums, selectedLagKernel(), threads < 1 ? 0 : threads);
}

bool addLagSumsUnlessStopped(std::span<const float> series, std::span<float> sums,
                             const std::atomic<bool>& stop, int threads) {
  kernels::addLagSumsThreaded(series, sums, selectedLagKernel(), threads < 1 ? 0 : threads, &stop);
  return !stop.load();
}

bool addBlockLagSums(std::span<const float> series, std::size_t pairStarts, std::span<float> sums,
                     const std::atomic<bool>& stop, int threads) {
  if (pairStarts == 0) return !stop.load();
  const std::size_t last = pairStarts < series.size() ? pairStarts : series.size();
  kernels::addLagSumsThreaded(series, sums, selectedLagKernel(), threads < 1 ? 0 : threads, &stop,
                              static_cast<std::int32_t>(last));
  return !stop.load();
}

LagKernel selectedLagKernel() {
  // Read on every call, not cached: a forked child may set its own choice.
  const std::optional<std::string> forced = platform::environmentValue("LAGSF_KERNEL");
  if (forced) {
    if (*forced == "reference") return LagKernel::kReference;
    if (*forced == "avx2") return widestUsable(LagKernel::kAvx2);
    if (*forced == "avx512") return widestUsable(LagKernel::kAvx512);
  }
  return widestUsable(LagKernel::kAvx512);
}

bool lagKernelSupported(LagKernel kernel) {
  return processorHas(kernel);
}

const char* lagKernelName(LagKernel kernel) {
  switch (kernel) {
    case LagKernel::kReference:
      return "reference";
    case LagKernel::kAvx2:
      return "avx2";
    case LagKernel::kAvx512:
      return "avx512";
  }
  return "unknown";
}

}  // namespace lagsf
