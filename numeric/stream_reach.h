// How far the lag-sum stream may take a block of lags while the series is
// still being read.
//
// Term j of lag k reads positions j and j + k. With positions 1..limit final,
// every lag of a block up to `lastLag` may take its terms j <= limit - lastLag:
// the block's last lag then reads position limit at most, never one the
// reader has not declared final. Lags from count on have no terms at all, so a
// block that reaches past count - 1 is held back only by lag count - 1.
#pragma once

#include <cstdint>

namespace lagsf {

// The last term j that every lag of a block ending at lag `blockLast` may
// take when positions 1..limit (limit <= count) of a series of `count`
// positions are final. Zero or less: no term yet.
constexpr std::int32_t blockReach(std::int32_t limit, std::int32_t count, std::int32_t blockLast) {
  const std::int32_t lastLag = blockLast < count - 1 ? blockLast : count - 1;
  return limit - lastLag;
}

}  // namespace lagsf
