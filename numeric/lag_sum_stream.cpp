// The lag sums formed while the series is still being read. See
// lag_sum_stream.h.
#include "numeric/lag_sum_stream.h"

#include <vector>

#include "numeric/fp_environment.h"
#include "platform/threads.h"

namespace lagsf {

namespace {

// Terms of j the worker adds to every lag at a time: enough that a stretch
// costs little to set up, few enough that a stop does not wait long. The
// worker is told of progress every kPublishStep positions.
constexpr std::int32_t kStretchTerms = 1024;
constexpr std::int32_t kPublishStep = 1024;
constexpr std::int32_t kFinishing = -1;

}  // namespace

void LagSumStream::begin(const float* series, std::int32_t count, float* sums) {
  begin(series, count, sums, selectedLagKernel());
}

void LagSumStream::begin(const float* series, std::int32_t count, float* sums, LagKernel kernel) {
  abandon();
  series_ = series;
  count_ = count < kSeriesCapacity ? count : kSeriesCapacity;
  sums_ = sums;
  kernel_ = kernels::kernelThatRuns(kernel);
  for (std::int32_t& first : firstTerms_)
    first = 1;
  nextPublish_ = INT32_MAX;
  stopped_.store(false, std::memory_order_relaxed);
  rest_.store(nullptr, std::memory_order_relaxed);
  // Streaming needs a wide kernel, a processor for the worker besides the
  // reader's, and a series long enough to be worth a thread.
  if (kernel_ == LagKernel::kReference || count_ < kernels::kThreadedMinimumCount ||
      kernels::usefulThreads() < 2) {
    return;
  }
  const int callerProcessor = platform::currentProcessor();
  int workerProcessor = -1;
  for (int p : platform::allowedProcessors()) {
    if (p != callerProcessor) {
      workerProcessor = p;
      break;
    }
  }
  published_.store(0, std::memory_order_relaxed);
  workerProcessor_ = workerProcessor;
  // No thread to be had (out of memory for its stack): finish() does it all,
  // with the same bits.
  if (!worker_.start(&LagSumStream::work, this)) return;
  nextPublish_ = kLagCount + kStretchTerms;
}

void LagSumStream::work(void* self) {
  auto* stream = static_cast<LagSumStream*>(self);
  FpEnvironment::establish();
  if (stream->workerProcessor_ >= 0) platform::startCurrentThreadOn(stream->workerProcessor_);
  stream->stream();
}

void LagSumStream::publish(std::int32_t positions) {
  nextPublish_ = positions + kPublishStep;
  published_.store(positions, std::memory_order_release);
  published_.notify_one();
}

// The worker: every lag's terms in stretches, as far as the final positions
// allow, until finish() says stop; then a share of the rest.
void LagSumStream::stream() {
  const std::int32_t blocks = kernels::lagBlocks(kernel_, kLagCount);
  std::int32_t done = 0;  // terms 1..done of every lag are added
  for (;;) {
    const std::int32_t positions = published_.load(std::memory_order_acquire);
    if (positions == kFinishing) break;
    // Term j of lag k needs positions j and j + k; every lag has term j
    // while j + 1000 <= count.
    const std::int32_t limit = positions < count_ ? positions : count_;
    const std::int32_t reach = limit - kLagCount;
    if (reach - done < kStretchTerms) {
      published_.wait(positions, std::memory_order_acquire);
      continue;
    }
    bool stopping = false;
    for (std::int32_t b = 0; b < blocks; ++b) {
      // Blocks are independent: a stop between two of them leaves each with
      // its own first missing term.
      if (published_.load(std::memory_order_relaxed) == kFinishing) {
        stopping = true;
        break;
      }
      kernels::addLagBlock(kernel_, series_, count_, sums_, kLagCount, b, done + 1, reach);
      firstTerms_[b] = reach + 1;
    }
    if (stopping) break;
    done = reach;
  }
  stopped_.store(true, std::memory_order_release);
  stopped_.notify_one();
  rest_.wait(nullptr, std::memory_order_acquire);
  rest_.load(std::memory_order_acquire)->work();
}

// Gives the stopped worker its share of `rest`.
void LagSumStream::handOver(kernels::LagBlockShare& rest) {
  rest_.store(&rest, std::memory_order_release);
  rest_.notify_one();
}

LagKernel LagSumStream::finish() {
  if (!worker_.joinable()) {
    const std::size_t points = count_ > 0 ? static_cast<std::size_t>(count_) : 0;
    return addLagSums({series_, points}, {sums_, kLagCount}, kernel_);
  }
  published_.store(kFinishing, std::memory_order_release);
  published_.notify_one();
  stopped_.wait(false, std::memory_order_acquire);
  kernels::LagBlockShare rest(kernel_, series_, count_, sums_, kLagCount, firstTerms_, count_);
  handOver(rest);
  kernels::workShared(rest, kernels::usefulThreads() - 2);
  worker_.join();
  nextPublish_ = INT32_MAX;
  return kernel_;
}

LagSumStream::~LagSumStream() {
  abandon();
}

void LagSumStream::abandon() {
  if (!worker_.joinable()) return;
  published_.store(kFinishing, std::memory_order_release);
  published_.notify_one();
  stopped_.wait(false, std::memory_order_acquire);
  // Nothing more to add: every block already stands past its last term.
  kernels::LagBlockShare nothing(kernel_, series_, count_, sums_, kLagCount, firstTerms_, 0);
  handOver(nothing);
  worker_.join();
}

}  // namespace lagsf
