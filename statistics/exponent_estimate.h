// lagfit's default estimate of the exponent and its interval, when the
// series length N is known and no range of lags is asked for:
//   * the estimate: generalised least squares on the mean squares
//     M(k) = S(k) / (N - k) of lags 1..K, K = min(20, N / 20), weighted by
//     the exact covariance of the sums under fBm (gls_slope.h). On exact fBm
//     its error is 0.15 to 0.9 times that of least squares on lags 1..10 and
//     within about 15 % of the Whittle estimator's for H up to 0.9;
//   * the interval: the set of H whose simulated estimates hold the observed
//     one between their 2.5 % and 97.5 % points (slope_inversion.h), each H
//     judged by its own distribution, so it holds up to H = 1 and never
//     passes it. For a long series whose interval lies at or below
//     H = 5/8 (normal_theory.h), the inversion is made under the
//     estimate's normal law instead, and nothing is simulated.
// The table alone is needed. Seeded: the same table, N and options give the
// same bits on every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "statistics/log_log_line.h"
#include "statistics/slope_inversion.h"
#include "statistics/table_reader.h"

namespace lagsf::stats {

// A test inversion as lagfit reports it: the interval of H, how it was
// found, and the simulation's size and seed.
struct TestInversion {
  int replicates = 0;  // simulated series per exponent
  std::uint64_t seed = 0;
  exponent::InversionResult inversion;  // the 95 % interval of H, and how it was found
  double slopeLow() const { return 2 * inversion.low; }
  double slopeHigh() const { return 2 * inversion.high; }
};

struct ExponentFit : TestInversion {
  int lags = 0;          // K: the mean squares of lags 1..K are fitted
  double slope = 0.0;    // 2H
  double slopeSe = 0.0;  // the model's standard error of the slope at the estimate
};

// The lags the estimate uses: min(20, N / 20, the table's last lag).
int exponentLags(int tableLastLag, int points);

// The estimate and its interval for `table` with series length `points`;
// none when fewer than 3 lags are available or a sum among them is
// infinite (the caller falls back to least squares and the parametric
// bootstrap). `resamples` per simulated exponent, rounded up to even.
// `progress(done, total)` after each simulated series; the total grows
// when the interval needs more exponents.
std::optional<ExponentFit> fitExponent(const Table& table, int points, int resamples,
                                       std::uint64_t seed,
                                       const std::function<void(int, int)>& progress = {},
                                       int threads = 1);

// The interval of the least-squares slope over a range of lags asked for
// (request: its range resolved, its weights, request.points = N), by the
// same test inversion: the set of H whose simulated least-squares slopes
// over that range hold `slope` between their 2.5 % and 97.5 % points, so
// that it holds up to H = 1 as the default's does (the basic bootstrap
// interval carries the bias and skew of the fitted H over to the true H, and
// under-covers above 3/4). `slopeSd` is a standard error of the slope (the
// bootstrap's), which only sets the spacing of the simulated exponents;
// `resamples` per exponent, rounded up to even. A series with fewer than 3
// usable lags counts as above every slope.
TestInversion invertRangeSlope(const FitRequest& request, double slope, double slopeSd,
                               int resamples, std::uint64_t seed,
                               const std::function<void(int, int)>& progress = {}, int threads = 1);

}  // namespace lagsf::stats
