// Running a piece of a test on a thread whose affinity mask holds the first
// `count` processors the test may use, as `taskset -c` gives a process: the
// thread counts of the threaded steps are checked against it.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "platform/threads.h"

namespace lagsf::test {

// The first `count` processors the calling thread may use; empty when it
// may use fewer (the case is then skipped).
inline std::vector<int> firstProcessors(std::size_t count) {
  const std::vector<int> allowed = platform::allowedProcessors();
  if (allowed.size() < count) return {};
  return {allowed.begin(), allowed.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Runs body() on a new thread limited to `processors`; false when the mask
// cannot be set (body then does not run).
template <class Body>
bool runOnProcessors(const std::vector<int>& processors, Body body) {
  bool set = false;
  std::thread worker([&] {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    for (int p : processors)
      CPU_SET(p, &mask);
    set = ::pthread_setaffinity_np(::pthread_self(), sizeof mask, &mask) == 0;
    if (set) body();
  });
  worker.join();
  return set;
}

}  // namespace lagsf::test
