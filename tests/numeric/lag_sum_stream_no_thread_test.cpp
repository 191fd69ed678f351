// The lag sums when no thread can be had: no worker, the same bits, no
// abort. A program of its own, so that no thread has run in the process
// before (the C library keeps the stacks of ended threads for reuse, and
// one of those would be found despite the limit).
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/lag_sum_stream.h"
#include "platform/threads.h"
#include "tests/numeric/walk.h"
#include "tests/support/child.h"

namespace lagsf {
namespace {

using test::randomWalk;
using test::sameBits;

TEST(LagSumStream, NoThreadToBeHadGivesTheSameBitsWithoutAWorker) {
  // An address-space limit a little above what the process uses leaves no
  // room for a thread's stack: the stream must not start a worker, must not
  // end the process, and must give the same sums.
  if (selectedLagKernel() == LagKernel::kReference || platform::allowedProcessors().size() < 2)
    GTEST_SKIP() << "no worker would be started here anyway";
  const std::vector<float> values = randomWalk(20000, 13);
  std::vector<float> buffer(values);
  buffer.resize(kSeriesCapacity, 0.0f);
  std::vector<float> expected(kLagCount, 0.0f);
  addLagSums(std::span<const float>(buffer.data(), 20000), expected, LagKernel::kReference);
  test::ChildResult r = test::runInChild([&] {
    std::vector<float> sums(kLagCount, 0.0f);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit tight{used + (2u << 20), used + (2u << 20)};
    if (::setrlimit(RLIMIT_AS, &tight) != 0) ::_exit(10);
    LagSumStream stream;
    stream.begin(buffer.data(), 20000, sums.data());
    if (stream.streaming()) ::_exit(11);
    stream.loaded(20000);
    stream.finish();
    ::_exit(sameBits(sums, expected) ? 0 : 12);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0) << "10: no limit, 11: a worker ran, 12: other bits";
}

}  // namespace
}  // namespace lagsf
