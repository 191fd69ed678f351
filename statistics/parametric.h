// The default interval: a parametric bootstrap under fractional Brownian
// motion at the fitted exponent. It needs only the table and the series
// length N, not the series.
//
// One resample: N - 1 increments of fractional Gaussian noise at
// H* = slope / 2 (kept inside [0.01, 0.99]) drawn by circulant embedding,
// summed into a series of N points stored to single precision as lagsf keeps
// a series, its lag sums over the fit range formed by lagsf's kernel, and the
// same fit made over the same lags.
//
// The interval is the basic (reverse percentile) bootstrap interval
//   [b - (q(97.5 %) - 2 H*), b - (q(2.5 %) - 2 H*)]
// of the resampled slopes q about the table's slope b (2 H* = b unless H*
// was kept inside its range): it carries over both
// the estimator's bias and its skew, not only its spread. Both matter above
// H = 3/4, where the slope of first differences converges slowly (at rate
// N^(2 - 2H) rather than sqrt(N)) to a skewed, non-normal law, so a
// symmetric plus-minus interval under-covers there. Below 3/4 the slope is
// asymptotically normal and the interval is the usual one.
//
// The same resamples calibrate the line check: each resample's log-log curve
// over the fit range is kept (`curves`), since they are what a straight fBm
// line gives at this N, range and exponent; the table's curve is checked
// against them (line_check.h), and its bend against their bends.
//
// A long series at a low exponent (normal_theory.h: N of 10^5 or more, H*
// at most 5/8, a range ending at lag 100 or before) is not simulated: its
// resamples are Gaussian mean squares with the sums' exact covariance, their
// limit law there, fitted the same way (`normalTheory`).
//
// Seeded: the same table, request and options give the same resamples on
// every machine (see fgn.h), whatever the number of threads: each pair of
// resamples draws from a stream of its own (pairSeed).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "statistics/log_log_line.h"
#include "statistics/summary.h"

namespace lagsf::stats {

struct ParametricOptions {
  int resamples = 200;
  std::uint64_t seed = 1;
  int threads = 1;  // drawing at once; the result does not depend on it
};

struct ParametricResult {
  int resamples = 0;  // resamples fitted
  int dropped = 0;    // resamples with fewer than 3 usable lags
  std::uint64_t seed = 0;
  double hurst = 0.0;         // the exponent simulated
  bool normalTheory = false;  // the resamples are Gaussian mean squares, not series
  double sd = 0.0;            // standard deviation of the resampled slopes
  double mean = 0.0;
  double percentileLow = 0.0;  // their 2.5 % and 97.5 % points
  double percentileHigh = 0.0;
  double ciLow = 0.0;  // the basic interval of the slope
  double ciHigh = 0.0;
  double bendMean = 0.0;  // mean and standard deviation of the resamples' bends
  double bendSd = 0.0;
  std::vector<double> slopes;
  // The ordinates of each fitted resample at every lag of the fit range
  // (firstLag..lastLag, in order); a resample with a lag left out (a zero
  // sum) has no curve here.
  std::vector<std::vector<double>> curves;
};

// `request` has its range resolved and request.points set (N). `slope` is
// the table's slope. `progress(done)` tells the count as resamples are
// fitted, and done = resamples once all are.
ParametricResult parametricBootstrap(const FitRequest& request, double slope,
                                     const ParametricOptions& options,
                                     const std::function<void(int)>& progress = {});

// The log-log curves of `resamples` fBm series of `length` points at
// exponent `hurst` (in (0, 1)), drawn and summed as parametricBootstrap draws
// them: each the ordinates ln(S(k) / (N - k)) of lags 1..lastLag. A series
// with a zero sum at one of these lags has no curve. The scaling-range search
// asks for these at a few exponents. `progress(done)` as for the bootstrap.
std::vector<std::vector<double>> simulatedCurves(int length, int lastLag, double hurst,
                                                 int resamples, std::uint64_t seed,
                                                 const std::function<void(int)>& progress = {},
                                                 int threads = 1);

}  // namespace lagsf::stats
