// A moving-block bootstrap of the fitted slope. Neighbouring lags share most
// of their squared differences, so their sums are strongly correlated and the
// least-squares interval is far too narrow; resampling the series gives an
// honest one.
//
// One resample: the series' increments x[i+1] - x[i] (stationary for the
// processes users study) are cut into blocks of `block` consecutive
// increments starting at random positions, laid end to end until there are
// as many as before, and summed up from the series' first value into a new
// series of the same length (stored to single precision, as lagsf keeps a
// series). Its lag sums come from the program's own kernel (addLagSums), and
// the same fit as the table's is made over the same lags.
//
// The interval is centred on the table's slope: slope -/+ z(97.5 %) times the
// root-mean-square deviation of the resampled slopes from it. Blocks cut the
// correlations longer than a block, so for a long-memory series (H far from
// 1/2) the resampled slopes are shifted as well as scattered; the shift is
// uncertainty the bootstrap cannot remove, and counting it keeps the
// interval honest (on fractional Brownian motion with H = 0.7 the scatter
// alone covers the true slope about 87 % of the time, the root-mean-square
// deviation about 95 %). The resampled slopes' standard deviation, mean and
// 2.5 % and 97.5 % points are given beside it.
//
// Seeded: the same series, request and options give the same result on every
// machine (std::mt19937_64, whose sequence the language fixes).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/lagfit/fit.h"

namespace lagsf::lagfit {

struct BootstrapOptions {
  int resamples = 200;
  std::uint64_t seed = 1;
  int block = 0;  // 0: defaultBlock()
};

struct BootstrapResult {
  int resamples = 0;  // resamples fitted
  int dropped = 0;    // resamples with fewer than 3 finite sums in the range
  int block = 0;
  double spread = 0.0;  // root-mean-square deviation of the resampled slopes from the centre
  double sd = 0.0;      // their standard deviation
  double mean = 0.0;
  double percentileLow = 0.0;  // 2.5 % and 97.5 % points of the resampled slopes
  double percentileHigh = 0.0;
  double z = 0.0;  // the normal 97.5 % quantile
  std::vector<double> slopes;
};

// The block length used when none is given: the fit range's last lag (so
// every fitted lag's pairs mostly lie within one block), at least the cube
// root of the number of increments, and at most a quarter of them (so a
// resample draws from at least four blocks).
int defaultBlock(int seriesLength, int lastLag);

// Resamples `series` and refits; `centre` is the table's slope. `request` is
// the table's request with its
// range already resolved (lastLag > 0); with `request.points` set, each
// resample's sums are divided by (series length - k). Preconditions: the
// series has more points than request.lastLag and at least 3; 1 <= block <
// series length.
BootstrapResult bootstrapSlope(std::span<const float> series, const FitRequest& request,
                               double centre, const BootstrapOptions& options);

}  // namespace lagsf::lagfit
