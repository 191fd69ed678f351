// Volatility clustering: conditional heteroskedasticity of a series'
// increments, its test, and an interval of the default estimate that holds
// under it.
//
// Financial returns (and many geophysical records) have increments whose
// variance comes in spells: large moves follow large moves (GARCH). The
// increments stay uncorrelated, so H is still the walk's, but the mean
// squares of the lags fluctuate more than fBm's do, and the interval made
// under fBm is too narrow (on GARCH(1,1) walks, alpha 0.1 and beta 0.85, it
// covered 88 to 92 %).
//
//   * The test: Engle's ARCH LM test of the increments after an AR(p)
//     whitening (Yule-Walker, p = 10; fBm's own correlation would otherwise
//     show in their squares): the squared residuals regressed on their q = 5
//     previous values, n R^2 against chi-squared with q degrees of freedom.
//   * The interval under it: a wild bootstrap of the default estimate (its
//     generalized least squares on the mean squares of lags 1..K): each
//     increment times an independent random sign, which keeps every
//     increment's size, and so the spells of volatility, and takes away
//     their correlation; the resample's walk summed as lagfit keeps a series,
//     its sums formed by lagsf's kernel and fitted the same way. The spread
//     of those estimates (raised by one standard error of a standard
//     deviation from that many draws) against the fBm model's at H = 1/2
//     (the spread of the same estimate on uncorrelated Gaussian increments)
//     is the factor by which volatility widens the estimate's spread; the
//     test inversion's interval is widened about the estimate by it (never
//     narrowed). On GARCH walks the wild bootstrap's spread matched the true
//     spread of the estimate (on Gaussian increments it lies some 7 % above
//     the model's, so a test that rejects by chance widens a little).
//
// Its level on fBm and the coverage and width of the widened interval on
// GARCH walks are measured in tools/lagfit/README.md. Seeded and portable.
// Errors: std::invalid_argument for arguments outside the contracts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "statistics/gls_slope.h"

namespace lagsf::stats {

struct VolatilityTest {
  int order = 10;          // p of the whitening
  int lags = 5;            // q of the regression
  int used = 0;            // residuals in the regression
  double statistic = 0.0;  // n R^2
  double pValue = 1.0;     // chi-squared with q degrees of freedom
};

// The test on `increments` (finite; at least 100 of them).
VolatilityTest testVolatility(std::span<const double> increments);

struct VolatilitySpread {
  int resamples = 0;
  double sd = 0.0;       // of the wild bootstrap's estimates on the series
  double modelSd = 0.0;  // the fBm model's at H = 1/2
  double factor = 1.0;   // sd / modelSd, at least 1
};

// The wild bootstrap of `gls`'s estimate (its lags 1..K and N = the series'
// length) on `series` (finite), `resamples` of it, from `seed` on
// `threads`, told to progress(done, total).
VolatilitySpread volatilitySpread(exponent::MeanSquareGls& gls, std::span<const float> series,
                                  int resamples, std::uint64_t seed, int threads,
                                  const std::function<void(int, int)>& progress = {});

// What lagfit reports: the test and, when it rejects at the level, the
// spread and the widened interval of H (ends inside [0, 1], the estimate
// h inside them): h - factor (h - low), h + factor (high - h).
struct VolatilityCheck {
  VolatilityTest test;
  bool warns = false;
  VolatilitySpread spread;  // when it warns
  double low = 0.0, high = 0.0;
  bool clippedLow = false, clippedHigh = false;
};

// The interval [low, high] of H about the estimate `hurst` widened by the
// spread's factor and kept inside [0, 1].
void widenInterval(VolatilityCheck& check, double hurst, double low, double high);

}  // namespace lagsf::stats
