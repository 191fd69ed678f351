// The lag sums formed while the series is being read: the reference bits
// whatever the count, the kernel, the pace of reading and the point where
// reading stops; no position read before it is declared final; the small
// lags moving on before the series is complete; and no worker left behind.
#include "numeric/lag_sum_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "tests/numeric/walk.h"

namespace lagsf {
namespace {

// A value no series position ever holds before it is read: a term that used
// it would swamp every sum.
constexpr float kUnread = 1.0e30f;

using test::randomWalk;
using test::sameBits;

struct StreamCase {
  const char* name;
  std::int32_t count;       // the entered count
  std::int32_t values;      // how many positions the "file" fills
  std::int32_t pauseEvery;  // a short pause after this many positions (0: never)
  // Positions declared final at a time. Above 1, the last position declared
  // is also the last one written, so a worker that read one position too
  // far would meet an unread one.
  std::int32_t declareEvery = 1;
};

constexpr StreamCase kCases[] = {
    {"full buffer, read at a steady pace", 50000, 50000, 2500},
    {"full buffer, read at once", 50000, 50000, 0},
    {"file shorter than the count", 20000, 13333, 1000},
    {"nothing read at all", 10000, 0, 0},
    {"fewer values than one stretch needs", 10000, 1500, 100},
    {"the count from which addLagSums starts threads", 4096, 4096, 512},
    {"a short series at a steady pace", 3000, 3000, 300},
    {"the smallest count that streams", LagSumStream::kMinimumCount, LagSumStream::kMinimumCount,
     100},
    {"below the streaming count", LagSumStream::kMinimumCount - 1, LagSumStream::kMinimumCount - 1,
     100},
};

// Reads `c.values` positions into a buffer that holds kUnread until each is
// read, declaring them final as they come, with pauses that let the worker
// catch up; returns the sums and whether a worker ran.
std::vector<float> streamedSums(const StreamCase& c, const std::vector<float>& values,
                                LagKernel kernel, bool* streamed) {
  // Exactly the entered count: the stream reads no position past it.
  std::vector<float> buffer(static_cast<std::size_t>(c.count), 0.0f);
  for (std::int32_t i = 0; i < c.values; ++i)
    buffer[static_cast<std::size_t>(i)] = kUnread;
  std::vector<float> sums(kLagCount, 0.5f);
  LagSumStream stream;
  stream.begin(buffer.data(), c.count, sums.data(), kernel);
  *streamed = stream.streaming();
  for (std::int32_t i = 1; i <= c.values; ++i) {
    buffer[static_cast<std::size_t>(i - 1)] = values[static_cast<std::size_t>(i - 1)];
    if (c.declareEvery <= 1 || i % c.declareEvery == 0 || i == c.values) stream.loaded(i);
    if (c.pauseEvery > 0 && i % c.pauseEvery == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(stream.finish(), kernel);
  EXPECT_FALSE(stream.streaming());
  return sums;
}

TEST(LagSumStream, GivesTheReferenceBitsHoweverTheSeriesComesIn) {
  const bool twoProcessors = platform::allowedProcessors().size() >= 2;
  unsigned seed = 7;
  for (const StreamCase& c : kCases) {
    const std::vector<float> values = randomWalk(c.values, seed++);
    // The entered count: positions the file does not fill take part with 0.0.
    std::vector<float> series(values);
    series.resize(static_cast<std::size_t>(c.count), 0.0f);
    std::vector<float> expected(kLagCount, 0.5f);
    addLagSums(series, expected, LagKernel::kReference);
    for (LagKernel kernel : {LagKernel::kReference, LagKernel::kAvx2, LagKernel::kAvx512}) {
      if (!lagKernelSupported(kernel)) continue;
      SCOPED_TRACE(std::string(c.name) + ", " + lagKernelName(kernel));
      bool streamed = false;
      const std::vector<float> actual = streamedSums(c, values, kernel, &streamed);
      EXPECT_TRUE(sameBits(actual, expected));
      const bool shouldStream = kernel != LagKernel::kReference && twoProcessors &&
                                c.count >= LagSumStream::kMinimumCount;
      EXPECT_EQ(streamed, shouldStream);
    }
  }
}

// Where the worker stands when reading ends differs from run to run; many
// runs at different paces meet it mid-stretch, between two blocks.
TEST(LagSumStream, StopsAnywhereWithoutChangingABit) {
  const std::vector<float> values = randomWalk(30000, 3);
  std::vector<float> expected(kLagCount, 0.5f);
  addLagSums(values, expected, LagKernel::kReference);
  const LagKernel kernel = selectedLagKernel();
  for (std::int32_t pause = 700; pause <= 7000; pause += 700) {
    SCOPED_TRACE("pause every " + std::to_string(pause));
    bool streamed = false;
    const std::vector<float> actual =
        streamedSums({"", 30000, 30000, pause}, values, kernel, &streamed);
    ASSERT_TRUE(sameBits(actual, expected));
  }
}

TEST(LagSumStream, AnUnfinishedStreamStopsItsWorker) {
  const std::vector<float> values = randomWalk(20000, 11);
  const std::vector<float>& buffer = values;
  std::vector<float> sums(kLagCount, 0.0f);
  {
    LagSumStream stream;
    stream.begin(buffer.data(), 20000, sums.data());
    stream.loaded(15000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }  // the destructor stops and joins the worker
  // A stream begun again over a running one starts afresh.
  std::vector<float> expected(kLagCount, 0.0f);
  addLagSums(values, expected, LagKernel::kReference);
  std::vector<float> again(kLagCount, 0.0f);
  LagSumStream stream;
  stream.begin(buffer.data(), 20000, sums.data());
  stream.loaded(20000);
  stream.begin(buffer.data(), 20000, again.data());
  stream.loaded(20000);
  stream.finish();
  EXPECT_TRUE(sameBits(again, expected));
}

// Counts around the streaming count and the edges of the lag blocks (32 and
// 64 lags: the last lags of a block reach past the series at 1,000 + a block
// edge).
constexpr std::int32_t kEdgeCounts[] = {2,
                                        65,
                                        999,
                                        1000,
                                        1001,
                                        1032,
                                        1033,
                                        1064,
                                        1065,
                                        1100,
                                        LagSumStream::kMinimumCount - 1,
                                        LagSumStream::kMinimumCount,
                                        LagSumStream::kMinimumCount + 1,
                                        4095,
                                        4096};

// Every kernel, with reading at once, reading in steps with pauses that let
// the worker catch up (every step declared final as soon as it is written),
// and a file that ends at two thirds of the count (the rest of the positions
// keep 0.0).
TEST(LagSumStream, GivesTheReferenceBitsAtTheEdgesOfItsBlocksAndThresholds) {
  unsigned seed = 101;
  for (const std::int32_t count : kEdgeCounts) {
    const std::vector<float> values = randomWalk(count, seed++);
    // Steps of an odd size, so that they end anywhere within the worker's
    // stretches.
    const std::int32_t step = count / 9 + 1;
    const StreamCase readings[] = {{"read at once", count, count, 0},
                                   {"read in steps", count, count, step, step},
                                   {"read one by one with pauses", count, count, step},
                                   {"file ends early", count, count * 2 / 3, step, step}};
    for (const StreamCase& r : readings) {
      std::vector<float> series(values.begin(), values.begin() + r.values);
      series.resize(static_cast<std::size_t>(count), 0.0f);
      std::vector<float> expected(kLagCount, 0.5f);
      addLagSums(series, expected, LagKernel::kReference);
      for (LagKernel kernel : {LagKernel::kReference, LagKernel::kAvx2, LagKernel::kAvx512}) {
        if (!lagKernelSupported(kernel)) continue;
        SCOPED_TRACE(std::to_string(count) + " points, " + r.name + ", " + lagKernelName(kernel));
        bool streamed = false;
        const std::vector<float> actual = streamedSums(r, values, kernel, &streamed);
        EXPECT_TRUE(sameBits(actual, expected));
      }
    }
  }
}

// The sums of lag k (from `start`) after each of its terms over `series`:
// entry t holds the sum of terms 1..t.
std::vector<float> runningSums(const std::vector<float>& series, std::int32_t k, float start) {
  std::vector<float> sums{start};
  const auto n = static_cast<std::int32_t>(series.size());
  for (std::int32_t j = 1; j <= n - k; ++j) {
    const double d = static_cast<double>(series[static_cast<std::size_t>(j + k - 1)]) -
                     static_cast<double>(series[static_cast<std::size_t>(j - 1)]);
    sums.push_back(static_cast<float>(d * d + static_cast<double>(sums.back())));
  }
  return sums;
}

// Part of the series read, then the stream given up (its destructor). Each sum
// must hold the reference bits of some first terms of its lag, using only
// positions read: the other positions hold a value that would swamp it.
// Returns the number of lag 1's terms in its sum (-1: no such number).
std::int32_t termsAfterAbandoning(const std::vector<float>& values, std::int32_t count,
                                  std::int32_t read, LagKernel kernel,
                                  std::chrono::microseconds pause) {
  std::vector<float> buffer(static_cast<std::size_t>(count), kUnread);
  std::vector<float> sums(kLagCount, 0.5f);
  {
    LagSumStream stream;
    stream.begin(buffer.data(), count, sums.data(), kernel);
    // In steps of 37, each declared final once written and the worker given
    // a moment after it: a worker that read one position too far would meet
    // an unread one.
    for (std::int32_t i = 1; i <= read; ++i) {
      buffer[static_cast<std::size_t>(i - 1)] = values[static_cast<std::size_t>(i - 1)];
      if (i % 37 == 0 || i == read) {
        stream.loaded(i);
        std::this_thread::sleep_for(pause);
      }
    }
  }
  const std::vector<float> first(values.begin(), values.begin() + read);
  std::int32_t lagOneTerms = -1;
  for (std::int32_t k = 1; k <= kLagCount; ++k) {
    const std::vector<float> running = runningSums(first, k, 0.5f);
    std::int32_t terms = -1;
    for (std::size_t t = 0; t < running.size() && terms < 0; ++t) {
      if (std::memcmp(&running[t], &sums[static_cast<std::size_t>(k - 1)], sizeof(float)) == 0)
        terms = static_cast<std::int32_t>(t);
    }
    EXPECT_GE(terms, 0) << "lag " << k << " holds " << sums[static_cast<std::size_t>(k - 1)];
    if (k == 1) lagOneTerms = terms;
  }
  return lagOneTerms;
}

TEST(LagSumStream, AnAbandonedStreamLeavesOnlyTermsOfFinalPositions) {
  unsigned seed = 301;
  for (const std::int32_t count : kEdgeCounts) {
    const std::vector<float> values = randomWalk(count, seed++);
    for (LagKernel kernel : {LagKernel::kReference, LagKernel::kAvx2, LagKernel::kAvx512}) {
      if (!lagKernelSupported(kernel)) continue;
      SCOPED_TRACE(std::to_string(count) + " points, " + lagKernelName(kernel));
      termsAfterAbandoning(values, count, count / 2, kernel, std::chrono::microseconds(20));
    }
  }
}

// The point of streaming a short series: lag 1 has taken terms while the
// reader is only a little over half way. The worker needs a moment to
// start, longer on a busy machine, so the pauses grow until it has had one.
TEST(LagSumStream, TheSmallLagsMoveOnBeforeTheSeriesIsComplete) {
  const LagKernel kernel = selectedLagKernel();
  if (kernel == LagKernel::kReference || platform::allowedProcessors().size() < 2)
    GTEST_SKIP() << "no worker would be started here";
  constexpr std::int32_t kCount = LagSumStream::kMinimumCount;
  const std::vector<float> values = randomWalk(kCount, 17);
  std::int32_t terms = 0;
  for (int pause = 100; pause <= 204800 && terms == 0; pause *= 2)
    terms = termsAfterAbandoning(values, kCount, kCount * 3 / 5, kernel,
                                 std::chrono::microseconds(pause));
  EXPECT_GT(terms, 0);
}

}  // namespace
}  // namespace lagsf
