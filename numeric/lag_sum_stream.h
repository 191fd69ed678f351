// The lag sums formed while the series is still being read.
//
// Reading a series takes about as long as forming its lag sums, and term j
// of lag k needs positions j and j + k only. So a worker thread adds, block
// of lags by block, every term whose positions are final, while the caller
// goes on reading: the small lags (most of the work of a short series) move
// on long before the series is complete. finish() adds what is left, shared
// among the threads. The bits are those of addLagSums: every lag still adds
// its terms in increasing j, and a sum that stops after some term and goes
// on later carries the same single-precision value the unbroken loop carries.
//
// Must never: read a position that the caller has not yet declared final,
// or leave the worker running after finish() or the destructor returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "numeric/lag_block_share.h"
#include "numeric/lag_kernels.h"
#include "platform/threads.h"

namespace lagsf {

class LagSumStream {
 public:
  LagSumStream() = default;
  LagSumStream(const LagSumStream&) = delete;
  LagSumStream& operator=(const LagSumStream&) = delete;
  // A stream that was never finished stops its worker (the sums are then
  // incomplete).
  ~LagSumStream();

  // The smallest count for which a worker starts: below it, creating the
  // thread and waiting for it to run cost the reader more than the worker
  // saves (whole runs streamed against not streamed, taken in turn; the
  // figures are in bench/RESULTS.md).
  static constexpr std::int32_t kMinimumCount = 2000;

  // Prepares the sums of positions 1..count (at most kSeriesCapacity are
  // read) onto `sums`, with the kernel addLagSums would choose or the one
  // given (a stream still running is abandoned first). A worker starts when
  // it pays: a wide kernel, a second processor and at least kMinimumCount
  // points; otherwise everything waits for finish().
  void begin(const float* series, std::int32_t count, float* sums);
  void begin(const float* series, std::int32_t count, float* sums, LagKernel kernel);

  // Positions 1..positions are final: they will not change again.
  void loaded(std::int32_t positions) {
    if (positions >= nextPublish_) publish(positions);
  }

  // Every position is final: adds every term not yet added and returns the
  // kernel that formed the sums.
  LagKernel finish();

  // True while a worker forms sums alongside the caller (tests).
  bool streaming() const { return worker_.joinable(); }

 private:
  static constexpr std::size_t kCacheLine = 64;

  void publish(std::int32_t positions);
  void stream();
  void handOver(kernels::LagBlockShare& rest);
  // Stops a running worker without adding the rest.
  void abandon();
  // The worker thread's body.
  static void work(void* self);

  const float* series_ = nullptr;
  std::int32_t count_ = 0;
  float* sums_ = nullptr;
  LagKernel kernel_ = LagKernel::kReference;
  // Terms a block adds at a time, and positions between two reports of
  // progress: a few hundred for a short series, so that the worker starts
  // early and leaves little to finish(); 1,024 for a long one.
  std::int32_t stretch_ = 1024;
  // Only the caller's thread touches this: the next count worth telling.
  // It is read for every value, so what the worker writes lies on other
  // cache lines than this and the fields above.
  std::int32_t nextPublish_ = INT32_MAX;
  // The positions declared final, or kFinishing once finish() has begun;
  // written by the caller, watched by the worker.
  alignas(kCacheLine) std::atomic<std::int32_t> published_{0};
  // Set by the worker when it has stopped streaming; firstTerms_ is then
  // the first term each block still lacks (the worker alone writes it while
  // it streams).
  alignas(kCacheLine) std::atomic<bool> stopped_{false};
  std::int32_t firstTerms_[kernels::kMaxLagBlocks] = {};
  // The rest of the work, handed to the worker once it has stopped.
  std::atomic<kernels::LagBlockShare*> rest_{nullptr};
  // Started without exceptions, on a processor other than the caller's:
  // when no thread can be had (no memory for its stack), the sums are all
  // formed by finish() on the caller's thread.
  platform::Thread worker_;
};

}  // namespace lagsf
