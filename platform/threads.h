// Placing worker threads on processors.
//
// A freshly started thread may share its parent's processor for milliseconds
// before the scheduler moves it, which costs a short parallel computation
// most of its gain. These calls let the lag-sum kernels put each worker on a
// processor of its own. They never change the placement of a thread other
// than the calling one.
#pragma once

#include <pthread.h>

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
  bool start(void (*body)(void*), void* argument);
  // Waits for the thread's end; does nothing when none runs.
  void join();
  bool joinable() const { return started_; }

 private:
  pthread_t id_{};
  bool started_ = false;
  void (*body_)(void*) = nullptr;
  void* argument_ = nullptr;
};

// The processors the calling thread may run on, in increasing order; empty
// when the platform cannot tell.
std::vector<int> allowedProcessors();

// The processor the calling thread runs on at this moment, or -1 when the
// platform cannot tell.
int currentProcessor();

// Moves the calling thread onto `processor` at once, then lets it run on
// every processor it was allowed before: it starts there, yet the scheduler
// may still move it when that processor gets busy with other work. Returns
// false (and leaves the placement unchanged) when the platform refuses.
bool startCurrentThreadOn(int processor);

}  // namespace lagsf::platform
