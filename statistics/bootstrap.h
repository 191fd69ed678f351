// The moving-block bootstrap of the fitted slope, for series that are not
// fBm-like (the parametric bootstrap, parametric.h, is the default).
//
// One resample: the series' increments x[i+1] - x[i] are cut into blocks of
// `block` consecutive increments starting at random positions, laid end to
// end until there are as many as before, and summed up from the series'
// first value into a new series of the same length (stored to single
// precision, as lagsf keeps a series). Its lag sums come from the program's
// own kernel, and the same fit as the table's is made over the same lags.
//
// The model it assumes: the increments are stationary and their dependence
// is shorter than a block. Joining blocks breaks any longer correlation at
// every join, which moves the resampled slopes as a whole (for fBm with
// H = 0.2 their mean is far above the table's slope). That shift is the
// method's own bias, not uncertainty of the slope, so it is not counted as
// width: the interval is the table's slope plus and minus z(97.5 %) times the
// standard deviation of the resampled slopes about their own mean. The shift
// is reported beside it (`mean` - slope), with the root-mean-square deviation
// from the slope (`spread`) and the 2.5 % and 97.5 % points.
//
// Seeded: the same series, request and options give the same result on every
// machine (std::mt19937_64, whose sequence the language fixes).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "statistics/log_log_line.h"

namespace lagsf::stats {

struct BootstrapOptions {
  int resamples = 200;
  std::uint64_t seed = 1;
  int block = 0;  // 0: defaultBlock()
};

struct BootstrapResult {
  int resamples = 0;  // resamples fitted
  int dropped = 0;    // resamples with fewer than 3 finite sums in the range
  int block = 0;
  std::uint64_t seed = 0;
  double spread = 0.0;  // root-mean-square deviation of the resampled slopes from the centre
  double sd = 0.0;      // their standard deviation about their mean: the interval's scale
  double mean = 0.0;
  double percentileLow = 0.0;  // 2.5 % and 97.5 % points of the resampled slopes
  double percentileHigh = 0.0;
  double z = 0.0;  // the normal law's upper quantile of the level (kUpperQuantile)
  std::vector<double> slopes;
};

// The block length used when none is given: the fit range's last lag (so
// every fitted lag's pairs mostly lie within one block), at least the cube
// root of the number of increments, and at most a quarter of them (so a
// resample draws from at least four blocks).
int defaultBlock(int seriesLength, int lastLag);

// The largest block that leaves at least two places to start one: N - 2.
int largestBlock(int seriesLength);

// Resamples `series` and refits; `centre` is the table's slope. `request` is
// the table's request with its range already resolved (lastLag > 0); with
// `request.points` set, each resample's sums are divided by (series length -
// k). Preconditions: the series has more points than request.lastLag and at
// least 3; 1 <= block <= largestBlock(series length). `progress(done)` is
// called after each resample.
BootstrapResult bootstrapSlope(std::span<const float> series, const FitRequest& request,
                               double centre, const BootstrapOptions& options,
                               const std::function<void(int)>& progress = {});

}  // namespace lagsf::stats
