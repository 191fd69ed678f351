// Placing a worker thread: it starts on the processor asked for and is then
// free again to run on every processor it was allowed before, whether it
// moves itself or is started there; the processors besides the caller's;
// and joining, however long the thread runs.
#include "platform/threads.h"

#include <algorithm>
#include <chrono>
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

TEST(Threads, OtherProcessorsAreTheAllowedOnesButTheCallers) {
  // The thread may move between calls, but whichever processor it is on is
  // one of those allowed: exactly one of them is left out.
  const std::vector<int> allowed = allowedProcessors();
  const std::vector<int> others = otherProcessors();
  EXPECT_EQ(others.size() + 1, allowed.size());
  EXPECT_TRUE(std::is_sorted(others.begin(), others.end()));
  EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), others.begin(), others.end()));
}

// What a Thread's body saw of its placement.
struct Seen {
  int processor = -2;
  std::vector<int> allowed;
  std::chrono::milliseconds stay{0};  // how long the body runs
};

void recordPlacement(void* argument) {
  auto* seen = static_cast<Seen*>(argument);
  seen->processor = currentProcessor();
  seen->allowed = allowedProcessors();
  std::this_thread::sleep_for(seen->stay);
}

TEST(Threads, AThreadStartsOnTheProcessorAskedForThenIsReleased) {
  const std::vector<int> allowed = allowedProcessors();
  for (int processor : allowed) {
    SCOPED_TRACE(processor);
    // The scheduler may move a released thread at any moment; a few tries
    // see it where it started.
    Seen seen;
    for (int attempt = 0; attempt < 20 && seen.processor != processor; ++attempt) {
      seen = Seen{};
      Thread thread;
      ASSERT_TRUE(thread.start(&recordPlacement, &seen, processor));
      thread.join();
      EXPECT_FALSE(thread.joinable());
    }
    EXPECT_EQ(seen.processor, processor);
    EXPECT_EQ(seen.allowed, allowed);  // not left pinned to one processor
  }
}

TEST(Threads, AThreadStartsAnywhereWhenItsProcessorCannotBeHad) {
  const std::vector<int> allowed = allowedProcessors();
  for (int processor : {-1, 1 << 20, CPU_SETSIZE}) {
    SCOPED_TRACE(processor);
    Seen seen;
    Thread thread;
    ASSERT_TRUE(thread.start(&recordPlacement, &seen, processor));
    thread.join();
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), seen.processor), allowed.end());
    EXPECT_EQ(seen.allowed, allowed);
  }
}

// join() watches for the end a moment before it sleeps: a thread that ends
// at once and one that outlives the watch are both joined, and joined once.
TEST(Threads, JoinWaitsForTheEndHoweverLongItTakes) {
  for (const auto stay : {std::chrono::milliseconds(0), std::chrono::milliseconds(20)}) {
    Seen seen;
    seen.stay = stay;
    Thread thread;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(thread.start(&recordPlacement, &seen));
    thread.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, stay);
    EXPECT_NE(seen.processor, -2);  // the body ran before join returned
    EXPECT_FALSE(thread.joinable());
    thread.join();  // nothing left to wait for
  }
}

}  // namespace
}  // namespace lagsf::platform
