// The usable cores (the affinity mask under the limit in force) and the
// record of the threads that ran at once; placing a worker thread: it
// starts on the processor asked for and is then free again to run on every
// processor it was allowed before, whether it moves itself or is started
// there; the processors besides the caller's; and joining, however long the
// thread runs.
#include "platform/threads.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/on_processors.h"
#include "tests/support/temp_dir.h"

namespace lagsf::platform {
namespace {

TEST(Threads, ProcessorsAreKnown) {
  const std::vector<int> allowed = allowedProcessors();
  ASSERT_FALSE(allowed.empty());
  EXPECT_TRUE(std::is_sorted(allowed.begin(), allowed.end()));
  const int now = currentProcessor();
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), now), allowed.end()) << now;
}

// The cores are the mask's, not the machine's: a thread given one or two
// processors counts those, whatever the machine has.
TEST(UsableCores, AreTheProcessorsOfTheAffinityMask) {
  EXPECT_EQ(usableCores(), static_cast<int>(allowedProcessors().size()));
  for (const std::size_t count : {1u, 2u, 3u}) {
    const std::vector<int> processors = test::firstProcessors(count);
    if (processors.empty()) continue;
    int seen = 0;
    ASSERT_TRUE(test::runOnProcessors(processors, [&] { seen = usableCores(); }));
    EXPECT_EQ(seen, static_cast<int>(count));
  }
}

// A limit lowers the count and is put back when it ends; an inner limit
// never raises an outer one; 0 or less sets none; it belongs to its thread.
TEST(UsableCores, ALimitLowersThemOnItsThreadAlone) {
  const int cores = usableCores();
  {
    const CoreLimit one(1);
    EXPECT_EQ(usableCores(), 1);
    {
      const CoreLimit more(cores + 5);
      EXPECT_EQ(usableCores(), 1);
    }
    int elsewhere = 0;
    std::thread other([&] { elsewhere = usableCores(); });
    other.join();
    EXPECT_EQ(elsewhere, cores);
  }
  EXPECT_EQ(usableCores(), cores);
  {
    const CoreLimit none(0);
    EXPECT_EQ(usableCores(), cores);
    const CoreLimit above(cores + 1);
    EXPECT_EQ(usableCores(), cores);
  }
  if (cores >= 3) {
    const CoreLimit two(2);
    EXPECT_EQ(usableCores(), 2);
    const CoreLimit three(3);  // inside two: still two
    EXPECT_EQ(usableCores(), 2);
  }
}

// Threads held at their start all count as running; the most stays after
// they end, until it is reset.
struct Hold {
  std::atomic<int> arrived{0};
  std::atomic<bool> go{false};
};

void holdUntilGo(void* argument) {
  auto* hold = static_cast<Hold*>(argument);
  ++hold->arrived;
  while (!hold->go)
    std::this_thread::yield();
}

void startHeld(int count) {
  Hold hold;
  std::vector<Thread> threads(static_cast<std::size_t>(count));
  for (Thread& t : threads)
    ASSERT_TRUE(t.start(&holdUntilGo, &hold));
  while (hold.arrived < count)
    std::this_thread::yield();
  EXPECT_EQ(threadRecord().running, count);
  hold.go = true;
  for (Thread& t : threads)
    t.join();
}

TEST(ThreadRecord, CountsTheThreadsThatRanAtOnce) {
  resetThreadRecord();
  EXPECT_EQ(threadRecord().most, 0);
  startHeld(3);
  EXPECT_EQ(threadRecord().running, 0);
  EXPECT_EQ(threadRecord().most, 3);
  startHeld(2);
  EXPECT_EQ(threadRecord().most, 3);
  EXPECT_EQ(threadRecord().started, 5);
  resetThreadRecord();
  EXPECT_EQ(threadRecord().most, 0);
  EXPECT_EQ(threadRecord().started, 0);
}

// With LAGSF_TEST_THREAD_RECORD set, the most is written to that file as
// it grows (in a child, whose environment the test may change).
TEST(ThreadRecord, IsWrittenToTheFileTheEnvironmentNames) {
  test::TempDir dir;
  const std::string file = dir.path() + "/threads";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("LAGSF_TEST_THREAD_RECORD", file.c_str(), 1);
    resetThreadRecord();
    startHeld(2);
    startHeld(1);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "2\n");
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
