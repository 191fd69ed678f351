// Placing worker threads on processors.
//
// A freshly started thread may share its parent's processor for milliseconds
// before the scheduler moves it, which costs a short parallel computation
// most of its gain. These calls let the lag-sum kernels put each worker on a
// processor of its own. They never change the placement of a thread other
// than the calling one.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <vector>

namespace lagsf::platform {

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
