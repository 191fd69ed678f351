// The lag-sum kernels: the reference loop, the choice of kernel, the start-up
// self-check of the wide kernels, and the split of lag blocks over threads.
//
// Must never: read a series position past the count (or past
// kSeriesCapacity), reorder the terms of a lag, run a wide kernel the
// processor or the operating system lacks, or leave a thread running after
// addLagSums returns.
#include "numeric/lag_kernels.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/lag_block_share.h"
#include "numeric/lag_kernel_blocks.h"
#include "platform/platform.h"
#include "platform/threads.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define LAGSF_X86 1
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#endif
#endif

namespace lagsf {

namespace {

// The plain sequential loop: lag by lag, term by term in increasing j, each
// operation rounded on its own, the sum stored to single precision after
// every term. Its long convert-add-convert chain makes it slow; it is the
// measure of every other kernel.
void addLagSumsReference(const float* series, std::int32_t count, float* sums) {
  for (std::int32_t k = 1; k <= kLagCount; ++k) {
    float sum = sums[k - 1];
    for (std::int32_t j = 1; j <= count - k; ++j) {
      const double d = static_cast<double>(series[j + k - 1]) - static_cast<double>(series[j - 1]);
      const double square = d * d;
      sum = static_cast<float>(square + static_cast<double>(sum));
    }
    sums[k - 1] = sum;
  }
}

#if LAGSF_X86 && __has_include(<sys/platform/x86.h>)
// glibc has already asked the processor and the operating system (which
// register state it saves) at start-up; reading its answer costs nothing,
// while every cpuid instruction traps to the hypervisor in a virtual machine.
bool detectProcessorHas(LagKernel kernel) {
  switch (kernel) {
    case LagKernel::kReference:
      return true;
    case LagKernel::kAvx2:
      return CPU_FEATURE_ACTIVE(AVX2);
    case LagKernel::kAvx512:
      return CPU_FEATURE_ACTIVE(AVX512F);
  }
  return false;
}
#elif LAGSF_X86
// The register state the operating system saves on a thread switch (XCR0).
std::uint64_t savedRegisterState() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  if ((ecx & bit_OSXSAVE) == 0) return 0;
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

bool detectProcessorHas(LagKernel kernel) {
  __builtin_cpu_init();
  const std::uint64_t state = savedRegisterState();
  constexpr std::uint64_t kSseAvx = 0x6;   // XMM and YMM state
  constexpr std::uint64_t kAvx512 = 0xE0;  // opmask, ZMM0-15 upper halves, ZMM16-31
  switch (kernel) {
    case LagKernel::kReference:
      return true;
    case LagKernel::kAvx2:
      return __builtin_cpu_supports("avx2") && (state & kSseAvx) == kSseAvx;
    case LagKernel::kAvx512:
      return __builtin_cpu_supports("avx512f") &&
             (state & (kSseAvx | kAvx512)) == (kSseAvx | kAvx512);
  }
  return false;
}
#else
bool detectProcessorHas(LagKernel kernel) {
  return kernel == LagKernel::kReference;
}
#endif

// Asked once per kernel: the processor does not change under a running process.
bool processorHas(LagKernel kernel) {
  static const bool avx2 = detectProcessorHas(LagKernel::kAvx2);
  static const bool avx512 = detectProcessorHas(LagKernel::kAvx512);
  switch (kernel) {
    case LagKernel::kReference:
      return true;
    case LagKernel::kAvx2:
      return avx2;
    case LagKernel::kAvx512:
      return avx512;
  }
  return false;
}

// Every block from term 1 on, shared out among up to `threads` threads (the
// caller among them).
void addLagSumsWide(LagKernel kernel, const float* series, std::int32_t count, float* sums,
                    int threads) {
  std::int32_t firstTerms[kernels::kMaxLagBlocks];
  for (std::int32_t& first : firstTerms)
    first = 1;
  kernels::LagBlockShare share(kernel, series, count, sums, firstTerms, count);
  kernels::workShared(share, threads - 1);
}

// Positions 1..100 of a series whose lag sums a fused multiply-add or a
// wider intermediate would change: every lag k from 2 to 99 adds first 4096^2
// and then (1 + 2^-30)^2, whose double sum 16777217 + 2^-29 is a tie in double
// precision; rounded to even it gives 16777217, again a tie, stored as
// 16777216. A fused (or wider) evaluation keeps the 2^-60 of the square, goes
// above the tie and stores 16777218. At this count the main lane loop of the
// first blocks takes these terms, as well as the per-group and one-lag tails.
constexpr std::int32_t kCheckCount = 100;

bool selfCheckPasses(LagKernel kernel) {
  float series[kCheckCount];
  series[0] = -4095.0f;
  series[1] = -0x1p-30f;
  for (std::int32_t i = 2; i < kCheckCount; ++i)
    series[i] = 1.0f;
  float expected[kLagCount] = {};
  float actual[kLagCount] = {};
  addLagSumsReference(series, kCheckCount, expected);
  addLagSumsWide(kernel, series, kCheckCount, actual, 1);
  return std::memcmp(expected, actual, sizeof expected) == 0 && expected[1] == 16777216.0f;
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

std::int32_t blockLags(LagKernel kernel) {
  return kernel == LagKernel::kAvx512 ? kAvx512BlockLags : kAvx2BlockLags;
}

std::int32_t lagBlocks(LagKernel kernel) {
  return (kLagCount + blockLags(kernel) - 1) / blockLags(kernel);
}

LagBlockShare::LagBlockShare(LagKernel kernel, const float* series, std::int32_t count, float* sums,
                             const std::int32_t* firstTerms, std::int32_t lastTerm)
    : kernel_(kernel),
      series_(series),
      count_(count),
      sums_(sums),
      firstTerms_(firstTerms),
      lastTerm_(lastTerm) {}

void addLagBlock(LagKernel kernel, const float* series, std::int32_t count, float* sums,
                 std::int32_t block, std::int32_t firstTerm, std::int32_t lastTerm) {
  const std::int32_t lagsPerBlock = blockLags(kernel);
  const std::int32_t firstLag = 1 + block * lagsPerBlock;
  const std::int32_t lagCount =
      firstLag + lagsPerBlock - 1 <= kLagCount ? lagsPerBlock : kLagCount - firstLag + 1;
  if (kernel == LagKernel::kAvx512) {
    addLagBlockAvx512(series, count, sums, firstLag, lagCount, firstTerm, lastTerm);
  } else {
    addLagBlockAvx2(series, count, sums, firstLag, lagCount, firstTerm, lastTerm);
  }
}

void LagBlockShare::work() {
  const std::int32_t blocks = lagBlocks(kernel_);
  for (;;) {
    const std::int32_t block = nextBlock_.fetch_add(1, std::memory_order_relaxed);
    if (block >= blocks) return;
    addLagBlock(kernel_, series_, count_, sums_, block, firstTerms_[block], lastTerm_);
  }
}

void workShared(LagBlockShare& share, int extraThreads) {
  std::vector<std::thread> workers;
  if (extraThreads > 0) {
    // Each worker gets a processor other than the one the caller is on now,
    // so that it does not start by waiting behind the caller.
    const std::vector<int> processors = platform::allowedProcessors();
    const int callerProcessor = platform::currentProcessor();
    std::vector<int> others;
    for (int p : processors) {
      if (p != callerProcessor) others.push_back(p);
    }
    const std::size_t wanted = static_cast<std::size_t>(extraThreads);
    for (std::size_t i = 0; i < wanted && i < others.size(); ++i) {
      const int processor = others[i];
      try {
        workers.emplace_back([&share, processor] {
          FpEnvironment::establish();
          platform::startCurrentThreadOn(processor);
          share.work();
        });
      } catch (...) {
        break;  // no thread to be had: the threads already started and the caller do it all
      }
    }
  }
  share.work();
  for (std::thread& worker : workers)
    worker.join();
}

int usefulThreads() {
  const int processors = static_cast<int>(platform::allowedProcessors().size());
  const int threads = processors < kMaxThreads ? processors : kMaxThreads;
  return threads < 1 ? 1 : threads;
}

LagKernel kernelThatRuns(LagKernel wanted) {
  // A wanted kernel the processor lacks gives way to the widest it has.
  LagKernel ran = lagKernelSupported(wanted) ? wanted : widestUsable(LagKernel::kAvx512);
  if (!usable(ran)) ran = widestUsable(ran);
  return ran;
}

LagKernel addLagSumsThreaded(const float* series, std::int32_t count, float* sums, LagKernel kernel,
                             int maxThreads) {
  const LagKernel ran = kernelThatRuns(kernel);
  if (count > kSeriesCapacity) count = kSeriesCapacity;
  if (count < 2) return ran;
  if (ran == LagKernel::kReference) {
    addLagSumsReference(series, count, sums);
    return ran;
  }
  int threads = 1;
  if (count >= kThreadedMinimumCount && maxThreads > 1) {
    const int useful = usefulThreads();
    threads = useful < maxThreads ? useful : maxThreads;
  }
  addLagSumsWide(ran, series, count, sums, threads);
  return ran;
}

}  // namespace kernels

LagKernel addLagSums(const float* series, std::int32_t count, float* sums) {
  return kernels::addLagSumsThreaded(series, count, sums, selectedLagKernel(),
                                     kernels::kMaxThreads);
}

LagKernel addLagSums(const float* series, std::int32_t count, float* sums, LagKernel kernel) {
  return kernels::addLagSumsThreaded(series, count, sums, kernel, kernels::kMaxThreads);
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
