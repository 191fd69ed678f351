// The spike check: values of a series that stand out from both their
// neighbours far beyond the bulk of the increments (glitches, outliers).
//
// A spike of size S at one point adds two increments of about S and -S, and
// so about 2 S^2 to the sum of every lag: a few of them act as a floor of
// white noise (measurement_noise.h) whose size has nothing to do with the
// series, and the tail check (tail_check.h), which looks at the whole tail of
// the increments, does not see a handful (50-sigma spikes at 0.1 % of the
// points never raised it). The check is robust: the increments' scale is
// 1.4826 times their median absolute deviation from their median (the
// standard deviation for Gaussian increments, and unmoved by a few spikes);
// a point is a spike when it departs from each neighbour in the same
// direction by more than `threshold` such scales. A heavy-tailed walk rarely
// makes one: two consecutive increments of opposite signs both that far out.
//
// Nothing here prints; errors are std::invalid_argument.
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

// Where the check warns: a point this many robust scales from both
// neighbours.
inline constexpr double kSpikeScales = 10.0;

struct SpikeCheck {
  double scale = 0.0;    // the increments' robust scale
  int count = 0;         // spikes found
  double largest = 0.0;  // the largest departure of one, in robust scales
  std::vector<int> at;   // the first of them (up to 5), counted from 1 as lines are
  bool warns = false;    // count > 0
};

// `series` may hold gaps (NaN), which no spike touches. Needs at least 3
// values and increments that are not mostly 0 (a scale above 0); with a
// scale of 0 nothing is a spike.
SpikeCheck checkSpikes(std::span<const float> series, double threshold = kSpikeScales);

}  // namespace lagsf::stats
