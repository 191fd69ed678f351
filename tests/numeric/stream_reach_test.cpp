// The reach of a block of lags in the lag-sum stream: the last term every
// lag of the block may take while the series is still being read. One term
// more reads a position the reader has not declared final (the worker would
// race the reader); one term fewer leaves work for finish() that the worker
// could have done. Neither changes a bit of the sums, so only these
// boundaries show it.
#include "numeric/stream_reach.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace lagsf {
namespace {

TEST(BlockReach, WorkedBoundaries) {
  struct Case {
    const char* what;
    std::int32_t limit;
    std::int32_t count;
    std::int32_t blockLast;
    std::int32_t reach;
  };
  const Case cases[] = {
      {"first block of 32 lags, 282 of 2,000 positions final", 282, 2000, 32, 250},
      {"last block, lag 1,000 reads furthest", 1500, 50000, 1000, 500},
      {"as many positions final as the last lag: no term yet", 64, 50000, 64, 0},
      {"one position more: the first term", 65, 50000, 64, 1},
      {"fewer positions final than the last lag", 10, 50000, 32, -22},
      {"every position final: the last lag's last term", 2000, 2000, 1000, 1000},
      {"the series ends inside the block: lag count - 1 holds it back", 40, 40, 64, 1},
      {"the series ends at the block's last lag, which has no term", 64, 64, 64, 1},
      {"the series ends one past the block's last lag", 65, 65, 64, 1},
      {"one position of such a series not yet final", 64, 65, 64, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blockReach(c.limit, c.count, c.blockLast), c.reach) << c.what;
  }
}

// Over small series, every block end and every number of final positions:
// at the reach no lag of the block with terms reads a position past the
// final ones, and one term further its last lag with terms would.
TEST(BlockReach, ReadsFinalPositionsOnlyAndStopsAtTheFirstThatIsNot) {
  for (std::int32_t count = 2; count <= 72; ++count) {
    for (std::int32_t blockLast : {4, 8, 32, 64}) {
      // Lag k has terms j = 1..count - k: none from lag count on.
      const std::int32_t lastWithTerms = blockLast < count ? blockLast : count - 1;
      for (std::int32_t limit = 0; limit <= count; ++limit) {
        const std::int32_t reach = blockReach(limit, count, blockLast);
        SCOPED_TRACE("count " + std::to_string(count) + ", block to lag " +
                     std::to_string(blockLast) + ", " + std::to_string(limit) + " final: reach " +
                     std::to_string(reach));
        for (std::int32_t k = 1; k <= blockLast; ++k) {
          // Term `reach` of lag k, when the lag has it, reads position reach + k.
          const bool hasTerm = reach >= 1 && reach <= count - k;
          ASSERT_TRUE(!hasTerm || reach + k <= limit) << "lag " << k;
        }
        ASSERT_GT(reach + 1 + lastWithTerms, limit);
      }
    }
  }
}

}  // namespace
}  // namespace lagsf
