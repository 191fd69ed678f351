// The lag sums formed while the series is being read: the reference bits
// whatever the count, the kernel, the pace of reading and the point where
// reading stops; no position read before it is declared final; and no worker
// left behind.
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

namespace lagsf {
namespace {

// A value no series position ever holds before it is read: a term that used
// it would swamp every sum.
constexpr float kUnread = 1.0e30f;

std::vector<float> randomWalk(std::int32_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> step(0.0f, 1.0f);
  std::vector<float> values(static_cast<std::size_t>(length));
  float x = 0.0f;
  for (float& v : values) {
    x += step(random);
    v = x;
  }
  return values;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct StreamCase {
  const char* name;
  std::int32_t count;       // the entered count
  std::int32_t values;      // how many positions the "file" fills
  std::int32_t pauseEvery;  // a short pause after this many positions (0: never)
};

constexpr StreamCase kCases[] = {
    {"full buffer, read at a steady pace", 50000, 50000, 2500},
    {"full buffer, read at once", 50000, 50000, 0},
    {"file shorter than the count", 20000, 13333, 1000},
    {"nothing read at all", 10000, 0, 0},
    {"fewer values than one stretch needs", 10000, 1500, 100},
    {"the smallest count that streams", 4096, 4096, 512},
    {"below the streaming count", 3000, 3000, 300},
};

// Reads `c.values` positions into a buffer that holds kUnread until each is
// read, declaring each final as it comes, with pauses that let the worker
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
    stream.loaded(i);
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
                                c.count >= kernels::kThreadedMinimumCount;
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

}  // namespace
}  // namespace lagsf
