// The lag sums formed while the series is still being read. See
// lag_sum_stream.h.
#include "numeric/lag_sum_stream.h"

#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/stream_reach.h"
#include "platform/threads.h"

namespace lagsf {

namespace {

// Terms a block adds at a time (and positions between two reports of
// progress) for a long series: enough that a call costs little to set up,
// few enough that a stop does not wait long. A short series takes an eighth
// of its count, so that the first stretch is ready soon after the worker
// starts and little is left for finish(); never fewer than kShortestStretch,
// which keeps a call's set-up small beside its work.
constexpr std::int32_t kLongStretch = 1024;
constexpr std::int32_t kShortestStretch = 64;
constexpr std::int32_t kFinishing = -1;

// Returns the value of `flag` once it differs from `seen`: watched for a
// while, then slept on. Waking a sleeping worker costs tens of microseconds
// here, as much as a short series' whole rest.
template <class T>
T awaitChange(const std::atomic<T>& flag, T seen) {
  T now = seen;
  if (platform::watchFor(platform::kWatchTime, [&] {
        now = flag.load(std::memory_order_acquire);
        return now != seen;
      })) {
    return now;
  }
  flag.wait(seen, std::memory_order_acquire);
  return flag.load(std::memory_order_acquire);
}

// The worker never reads past the last lag of the block it forms: the last
// block holds whole lane groups (4 or 8 lags), so no spare lane of a partial
// group reads a position beyond that lag's.
static_assert(kLagCount % 8 == 0, "the lags must fill whole lane groups");

std::int32_t stretchFor(std::int32_t count) {
  const std::int32_t eighth = count / 8;
  if (eighth < kShortestStretch) return kShortestStretch;
  return eighth < kLongStretch ? eighth : kLongStretch;
}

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
  if (kernel_ == LagKernel::kReference || count_ < kMinimumCount || kernels::usefulThreads() < 2) {
    return;
  }
  const std::vector<int> others = platform::otherProcessors();
  const int workerProcessor = others.empty() ? -1 : others.front();
  published_.store(0, std::memory_order_relaxed);
  stretch_ = stretchFor(count_);
  // No thread to be had (out of memory for its stack): finish() does it all,
  // with the same bits.
  if (!worker_.start(&LagSumStream::work, this, workerProcessor)) return;
  // The first report once the first block has a stretch to add.
  nextPublish_ = kernels::blockLags(kernel_) + stretch_;
}

void LagSumStream::work(void* self) {
  auto* stream = static_cast<LagSumStream*>(self);
  FpEnvironment::establish();
  stream->stream();
}

void LagSumStream::publish(std::int32_t positions) {
  nextPublish_ = positions + stretch_;
  published_.store(positions, std::memory_order_release);
  published_.notify_one();
}

// The worker: each block a stretch of terms at a time, as far as the final
// positions allow, until finish() says stop; then a share of the rest.
void LagSumStream::stream() {
  const std::int32_t blocks = kernels::lagBlocks(kernel_, kLagCount);
  const std::int32_t lagsPerBlock = kernels::blockLags(kernel_);
  bool stopping = false;
  std::int32_t positions = published_.load(std::memory_order_acquire);
  while (!stopping && positions != kFinishing) {
    const std::int32_t limit = positions < count_ ? positions : count_;
    bool added = false;
    // One stretch per block and round: a stop finds the rest spread over
    // the blocks, which finish() shares out, not piled on the last ones.
    for (std::int32_t b = 0; b < blocks; ++b) {
      // Blocks are independent: a stop between two of them leaves each with
      // its own first missing term.
      if (published_.load(std::memory_order_relaxed) == kFinishing) {
        stopping = true;
        break;
      }
      // Every term j up to the reach reads final positions only.
      const std::int32_t blockLast =
          (b + 1) * lagsPerBlock < kLagCount ? (b + 1) * lagsPerBlock : kLagCount;
      const std::int32_t first = firstTerms_[b];
      const std::int32_t reach = blockReach(limit, count_, blockLast);
      if (reach - first + 1 < stretch_) continue;
      const std::int32_t last = first + stretch_ - 1;
      kernels::addLagBlock(kernel_, series_, count_, sums_, kLagCount, b, first, last);
      firstTerms_[b] = last + 1;
      added = true;
    }
    if (stopping) break;
    positions =
        added ? published_.load(std::memory_order_acquire) : awaitChange(published_, positions);
  }
  stopped_.store(true, std::memory_order_release);
  stopped_.notify_one();
  awaitChange<kernels::LagBlockShare*>(rest_, nullptr)->work();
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
  awaitChange(stopped_, false);
  kernels::LagBlockShare rest(kernel_, series_, count_, sums_, kLagCount, firstTerms_, count_);
  handOver(rest);
  // More threads only for a series long enough to pay for them, as in
  // addLagSums.
  const int extraThreads =
      count_ >= kernels::kThreadedMinimumCount ? kernels::usefulThreads() - 2 : 0;
  kernels::workShared(rest, extraThreads);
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
