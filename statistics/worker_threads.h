// Work shared among threads, the calling thread among them.
#pragma once

#include <atomic>
#include <functional>

namespace lagsf::stats {

// Runs work(t, stop) for t = 0..threads-1: t = 0 on the calling thread (so a
// progress callback made there is on the caller's thread), the others on
// threads of their own; a share whose thread cannot be started runs on the
// calling thread after its own. The first exception any share throws sets
// `stop`, which the others should test between their pieces of work, and is
// rethrown here once every share has ended.
void runOnThreads(int threads, const std::function<void(int, const std::atomic<bool>&)>& work);

}  // namespace lagsf::stats
