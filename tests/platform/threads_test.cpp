// Placing a worker thread: it starts on the processor asked for and is then
// free again to run on every processor it was allowed before.
#include "platform/threads.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lagsf::platform {
namespace {

TEST(Threads, ProcessorsAreKnown) {
  const std::vector<int> allowed = allowedProcessors();
  ASSERT_FALSE(allowed.empty());
  EXPECT_TRUE(std::is_sorted(allowed.begin(), allowed.end()));
  const int now = currentProcessor();
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), now), allowed.end()) << now;
}

TEST(Threads, StartsOnTheProcessorThenIsReleased) {
  const std::vector<int> allowed = allowedProcessors();
  for (int processor : allowed) {
    SCOPED_TRACE(processor);
    // In a thread of its own, so that the test's own thread is never moved.
    bool placed = false;
    std::vector<int> afterwards;
    std::thread worker([&] {
      placed = startCurrentThreadOn(processor);
      afterwards = allowedProcessors();
    });
    worker.join();
    EXPECT_TRUE(placed);
    EXPECT_EQ(afterwards, allowed);  // not left pinned to one processor
  }
}

TEST(Threads, RefusesAProcessorThatDoesNotExist) {
  const std::vector<int> allowed = allowedProcessors();
  for (int processor : {-1, 1 << 20}) {
    std::vector<int> afterwards;
    bool placed = true;
    std::thread worker([&] {
      placed = startCurrentThreadOn(processor);
      afterwards = allowedProcessors();
    });
    worker.join();
    EXPECT_FALSE(placed) << processor;
    EXPECT_EQ(afterwards, allowed);
  }
}

}  // namespace
}  // namespace lagsf::platform
