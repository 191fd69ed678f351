/*
 * Runs the shares of one job side by side and keeps each share's exception in its own slot, since
 * one escaping a helper thread would end the program.
 */
#include "statistics/worker_threads.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace lagsf::stats {

void runOnThreads(int threads, const std::function<void(int, const std::atomic<bool>&)>& work) {
  if (threads < 1) threads = 1;
  std::atomic<bool> stop = false;
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
  auto share = [&](int t) {
    try {
      work(t, stop);
    } catch (...) {
      failures[static_cast<std::size_t>(t)] = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::thread> helpers;
  std::vector<int> here = {0};
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(share, t);
    } catch (const std::system_error&) {
      here.push_back(t);
    }
  }
  for (int t : here)
    share(t);
  // Every helper is joined before the rethrow: destroying a joinable std::thread calls
  // std::terminate, and the helpers use this function's locals.
  for (std::thread& helper : helpers)
    helper.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lagsf::stats
