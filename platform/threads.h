// Worker threads: how many a step may start, and placing them on processors.
//
// Every threaded step (the lag sums, the structure functions, the
// statistics' simulations) takes its thread count, the calling thread
// included, from usableCores(): the processors the process may run on, not
// the processors the machine has, so that under taskset or a container's
// cpuset no step starts more threads than can run at once.
//
// A freshly started thread may share its parent's processor for milliseconds
// before the scheduler moves it, which costs a short parallel computation
// most of its gain. These calls let the kernels put each worker on a
// processor of its own. They never change the placement of a thread other
// than the calling one.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <vector>

namespace lagsf::platform {

// The cores the calling thread's work may use: the processors of the
// affinity mask it inherited (sched_getaffinity), at most the limit of a
// CoreLimit in force on this thread; at least 1. Read afresh on every call,
// so a mask changed while the process runs is seen by the next step.
int usableCores();

// While it lives, limits usableCores() on the calling thread to `most`
// (most < 1: no limit of its own). Limits nest, and an inner one never
// raises an outer one. A caller that shares a machine (lagfit --threads)
// sets one around its work; a step whose threads run other threaded steps
// sets CoreLimit(1) in each of them, so that the steps inside do not start
// threads of their own on top.
class CoreLimit {
 public:
  explicit CoreLimit(int most);
  ~CoreLimit();
  CoreLimit(const CoreLimit&) = delete;
  CoreLimit& operator=(const CoreLimit&) = delete;

 private:
  int outer_;
};

// The threads started through Thread that ran at once: now, and the most
// since the process started (or since resetThreadRecord). A thread counts
// from its start until its body returns. With LAGSF_TEST_THREAD_RECORD
// naming a file in the environment, the most is also written there (the
// number and a line feed) each time it grows, so that a test can read how
// many threads a whole program run used.
struct ThreadRecord {
  int running = 0;
  int most = 0;
  // Threads started since the reset: unlike the most at once, which a slow
  // start (a sanitizer) can lower, a count that does not hang on timing.
  int started = 0;
};
ThreadRecord threadRecord();
// Sets the most back to the threads running now and the started count to
// 0 (tests).
void resetThreadRecord();

// A thread that is started without exceptions and without allocations of
// its own: `start` returns false when the system cannot give a thread (no
// memory for its stack, too many threads), and the caller then does the
// work itself. Must be joined before it is destroyed or started again.
class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `body(argument)` on a new thread. False when none can be had.
  bool start(void (*body)(void*), void* argument) { return start(body, argument, -1); }
  // The same, the thread started on `processor` (when the caller may use
  // it; -1: wherever the system puts it) and then free to run on every
  // processor the caller may use, as after startCurrentThreadOn. Placed at
  // its start, the thread neither waits behind its starter on the starter's
  // processor nor pays for a move.
  bool start(void (*body)(void*), void* argument, int processor);
  // Waits for the thread's end (watching for it a moment before sleeping);
  // does nothing when none runs.
  void join();
  bool joinable() const { return started_; }

 private:
  pthread_t id_{};
  bool started_ = false;
  void (*body_)(void*) = nullptr;
  void* argument_ = nullptr;
  // The processors the thread is given back once started on its own.
  bool placed_ = false;
  cpu_set_t allowed_{};
};

// The processors the calling thread may run on, in increasing order; empty
// when the platform cannot tell.
std::vector<int> allowedProcessors();

// The processor the calling thread runs on at this moment, or -1 when the
// platform cannot tell.
int currentProcessor();

// The processors the calling thread may run on besides the one it runs on
// now, in increasing order: where a worker it starts does not begin by
// waiting behind it.
std::vector<int> otherProcessors();

// A hint to the processor inside a loop that watches memory another thread
// writes: it lets the other hardware thread of the core run and keeps the
// loop from flooding the memory system.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How long a thread watches for what another thread is about to do before
// it sleeps on it. A sleeping thread is woken tens of microseconds late on a
// virtual machine whose processor has gone idle, and is often placed on its
// waker's processor, where it waits until the waker blocks; a worker about
// to end, or a reader reporting progress every few to 80 microseconds, is
// quicker than that. A slow event (a pipe, a terminal) still lets it sleep
// rather than keep a processor busy.
inline constexpr std::chrono::microseconds kWatchTime{250};

// Watches `ready()` for up to `time`, spinning: true as soon as it holds,
// false when the time is up (the caller then sleeps on the event).
template <class Ready>
bool watchFor(std::chrono::microseconds time, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      spinPause();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// Moves the calling thread onto `processor` at once, then lets it run on
// every processor it was allowed before: it starts there, yet the scheduler
// may still move it when that processor gets busy with other work. Returns
// false (and leaves the placement unchanged) when the platform refuses.
bool startCurrentThreadOn(int processor);

}  // namespace lagsf::platform
