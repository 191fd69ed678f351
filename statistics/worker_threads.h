// Work shared among threads, the calling thread among them.
#pragma once

#include <atomic>
#include <functional>

namespace lagsf::stats {

// Runs work(t, stop) for t = 0..threads-1 (the shares), on at most as many
// threads as the caller has usable cores (platform::usableCores), the
// calling thread among them: share 0 on the calling thread first (so a
// progress callback made there is on the caller's thread), the others on
// whichever thread is free next; a share whose thread cannot be started
// runs on one that was. Each share runs under CoreLimit(1): a threaded step
// inside it (the lag sums of a simulated series) stays on its thread, since
// the other shares hold the other cores. The first exception any share
// throws sets `stop`, which the others should test between their pieces of
// work, and is rethrown here once every share has ended (the lowest share's
// when several throw).
void runOnThreads(int threads, const std::function<void(int, const std::atomic<bool>&)>& work);

}  // namespace lagsf::stats
