// Work shared among threads. See worker_threads.h.
#include "statistics/worker_threads.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/threads.h"

namespace lagsf::stats {
namespace {

struct Shares {
  const std::function<void(int, const std::atomic<bool>&)>* work;
  int count;
  std::atomic<int> next{1};
  std::atomic<bool> stop{false};
  std::vector<std::exception_ptr> failures;

  // Share t, with the steps inside it on this thread alone: the other
  // shares' threads hold the other cores.
  void run(int t) {
    const platform::CoreLimit alone(1);
    try {
      (*work)(t, stop);
    } catch (...) {
      failures[static_cast<std::size_t>(t)] = std::current_exception();
      stop = true;
    }
  }
  // The shares no thread has taken yet, one after another.
  void runRest() {
    for (int t = next++; t < count; t = next++)
      run(t);
  }
};

}  // namespace

void runOnThreads(int threads, const std::function<void(int, const std::atomic<bool>&)>& work) {
  const int count = std::max(threads, 1);
  Shares shares{&work, count, {1}, {false}, std::vector<std::exception_ptr>(count)};
  const int running = std::min(shares.count, platform::usableCores());
  std::vector<platform::Thread> helpers(static_cast<std::size_t>(running - 1));
  std::size_t started = 0;
  if (!helpers.empty()) {
    // Each helper starts on a processor other than the caller's, so that it
    // does not begin by waiting behind it.
    const std::vector<int> others = platform::otherProcessors();
    for (std::size_t i = 0; i < helpers.size(); ++i) {
      const int processor = others.empty() ? -1 : others[i % others.size()];
      const auto body = [](void* argument) { static_cast<Shares*>(argument)->runRest(); };
      if (!helpers[i].start(body, &shares, processor)) break;
      ++started;
    }
  }
  shares.run(0);
  shares.runRest();
  for (std::size_t i = 0; i < started; ++i)
    helpers[i].join();
  for (const std::exception_ptr& failure : shares.failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lagsf::stats
