// lagfit's threads, run as a user runs it: under a mask of two processors
// (as `taskset -c` sets one) every threaded step of a run (the series' lag
// sums, the simulations of the interval and of the scaling range, the
// structure functions and the orders' bootstraps) starts at most one thread
// besides lagfit's own, --threads N lowers that, and the output does not
// change by a byte. The threads are counted by the platform layer's record
// of the most that ran at once (LAGSF_TEST_THREAD_RECORD).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/on_processors.h"
#include "tests/support/fbm.h"
#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildOptions;
using lagsf::test::ChildResult;

class Threads : public test::LagfitFolder {
 protected:
  void SetUp() override {
    // fBm of 16,384 points: long enough for the lag sums' threads (4,096
    // values) and the structure functions' (4 * 10^6 pairs).
    writeSeriesAndTable(test::fractionalBrownianMotion(16384, 0.7, 29), "s.dat", "s.table");
  }

  struct Run {
    ChildResult result;
    int most = 0;  // the most threads lagfit started that ran at once
  };

  // lagfit with `args` on the first `cores` processors.
  Run run(std::size_t cores, const std::vector<std::string>& args) {
    Run r;
    const std::string record = dir_.file("threads");
    std::remove(record.c_str());
    ChildOptions options;
    options.env = {{"LAGSF_TEST_THREAD_RECORD", record}};
    const bool masked = test::runOnProcessors(test::firstProcessors(cores),
                                              [&] { r.result = LagfitFolder::run(args, options); });
    EXPECT_TRUE(masked);
    // No record: no thread was started.
    if (dir_.exists("threads")) r.most = std::stoi(dir_.read("threads"));
    return r;
  }
};

// Every threaded step in one run each: the default interval (simulated at
// this N), --lags auto with its range's interval, and --orders.
const std::vector<std::vector<std::string>> kRuns = {
    {"--series", "s.dat", "--resamples", "20", "s.table"},
    {"--series", "s.dat", "--lags", "auto", "--resamples", "20", "s.table"},
    {"--series", "s.dat", "--orders", "1,2,3", "--resamples", "20", "s.table"},
};

TEST_F(Threads, TwoCoresStartOneThreadBesidesLagfitsOwnAndThreadsLowerIt) {
  if (test::firstProcessors(2).empty()) GTEST_SKIP() << "fewer than two processors";
  struct Case {
    std::size_t cores;
    const char* threads;  // --threads, or none
    int most;
  };
  const Case cases[] = {{2, nullptr, 1}, {2, "5", 1}, {2, "1", 0}, {1, nullptr, 0}, {3, "2", 1}};
  for (const std::vector<std::string>& args : kRuns) {
    const Run alone = run(1, args);
    ASSERT_EQ(alone.result.status, 0) << alone.result.err;
    for (const Case& c : cases) {
      if (test::firstProcessors(c.cores).empty()) continue;
      std::vector<std::string> line = args;
      if (c.threads != nullptr) line.insert(line.begin(), {"--threads", c.threads});
      SCOPED_TRACE(testing::Message() << c.cores << " cores, " << line[0] << " " << line[1] << " "
                                      << line[2] << " " << line[3]);
      const Run r = run(c.cores, line);
      ASSERT_EQ(r.result.status, 0) << r.result.err;
      EXPECT_EQ(r.most, c.most);
      EXPECT_EQ(r.result.out, alone.result.out);
      EXPECT_EQ(r.result.err, alone.result.err);
    }
  }
}

// --threads takes a whole number from 1 on, refused as every whole option is.
TEST_F(Threads, AThreadCountBelowOneIsRefused) {
  for (const char* value : {"0", "-2", "two"}) {
    const Run r = run(1, {"--threads", value, "--points", "16384", "s.table"});
    EXPECT_EQ(r.result.status, 2) << value;
    EXPECT_EQ(r.result.err, std::string("lagfit: --threads ") + value +
                                ": give a whole number from 1 to 2147483647 (e.g. --threads 2)\n");
    EXPECT_EQ(r.result.out, "");
  }
}

}  // namespace
}  // namespace lagsf::lagfit
