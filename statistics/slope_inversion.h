// The interval of H at a level (95 % unless asked otherwise) by inverting
// the test "the observed slope is a draw of the estimator under fBm(H)":
// the set of H in the model's range at which the observed slope t lies
// between the (1 - level) / 2 and (1 + level) / 2 points (2.5 % and 97.5 %)
// of the slopes simulated at H,
//   { H : (1 - level) / 2 <= P_H(T <= t) <= (1 + level) / 2 }.
// Both ways of finding it below, simulated and normal, take the level from
// InversionOptions and refuse one outside (0, 1).
// Unlike the basic (reverse-percentile) bootstrap it does not assume that
// the estimator's bias and skew at the fitted H are those at the true H; it
// uses each H's own distribution, which is what matters near H = 1, where
// both change fast. It never leaves (0, 1): an end at which even the
// model's extreme exponent holds t is clipped to 0 or 1 and flagged, and a
// slope beyond what every H gives is flagged as past the edge.
//
// How P_H(T <= t) is had for all H from a few simulations: every replicate
// uses the same normals at every exponent (common random numbers: each pair
// of replicates has its own stream of normals, fed to the circulant-embedding
// sampler of fgn.h at every exponent), so replicate r's slope T_r(H) is a
// smooth, increasing function
// of H. T_r is simulated at a few exponents spaced `spacing` model standard
// errors apart around the estimate (three, more only when an end of the
// interval lies outside them, each further step on a side twice the one
// before, so that an end is never cut at the last exponent simulated),
// interpolated between them by quadratics, and
// P_H(T <= t) is the share of replicates with T_r(H) <= t on a fine scan of
// H. Cost: `replicates` series per exponent, usually three exponents.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "statistics/constants.h"
#include "statistics/fbm_sums.h"

namespace lagsf::stats::exponent {

struct InversionOptions {
  int replicates = 200;  // per exponent, even (the sampler gives pairs)
  std::uint64_t seed = 1;
  double level = kLevel;  // in (0, 1)
  double spacing = 3.0;   // between simulated exponents, in standard errors of H
  int maxExponents = 20;  // enough, with the steps doubling, to reach either edge of the range
  double lowest = 0.005;  // the model's range as simulated
  double highest = 0.995;
  // Threads that simulate the pairs of one exponent at once. Pair p always
  // takes stream p, so the result does not depend on the count.
  int threads = 1;
};

struct InversionResult {
  double low = 0.0;  // the interval of H
  double high = 0.0;
  bool clippedLow = false;        // low set to 0: even H = `lowest` holds the slope
  bool clippedHigh = false;       // high set to 1: even H = `highest` holds the slope
  bool pastLow = false;           // the slope is below what every H in range gives (edge)
  bool pastHigh = false;          // above what every H in range gives (edge)
  std::vector<double> exponents;  // simulated, increasing
  std::vector<double> below;      // P_H(T <= t) at each
  int simulated = 0;              // series simulated in all
  bool normalTheory = false;      // from the estimate's normal law (invertNormalTest)
  bool drawnFromLaw = false;      // the replicates' lag sums drawn from their law (fbm_sums.h)
};

// The statistic of one simulated series, given its `points - 1` increments
// (unit-variance fGn): the same estimator as the observed slope's.
using SlopeStatistic = std::function<double(std::span<const double> increments)>;

// Makes one statistic per thread, called on the calling thread before any
// starts: each owns its working memory, and what they share (a fit's cache)
// must be safe to use from several threads.
using StatisticMaker = std::function<SlopeStatistic(int thread)>;

// `observed` is the slope t, `centre` the exponent to simulate first (t / 2
// clipped to the range) and `hurstSe` a standard error of H there (e.g. the
// GLS model's; it only sets the spacing).
InversionResult invertSlopeTest(double observed, int points, double centre, double hurstSe,
                                const SlopeStatistic& statistic,
                                const InversionOptions& options = {});

// The same on `options.threads` threads, each with a statistic of its own.
InversionResult invertSlopeTest(double observed, int points, double centre, double hurstSe,
                                const StatisticMaker& makeStatistic,
                                const InversionOptions& options = {});

// The statistic of one replicate given its lag sums of lags 1..lastLag, as
// lagsf's kernel stores them; one per thread, as above.
using SumsStatistic = std::function<double(std::span<const float> sums)>;
using SumsStatisticMaker = std::function<SumsStatistic(int thread)>;

// The inversion with the replicates' lag sums of lags 1..lastLag had by
// `method` (fbm_sums.h: kSeries simulates the series as above, kLaw draws
// the sums from their law; kNormalLimit is refused, its draws share no
// normals across exponents). Replicate r's sums come from the same normals
// at every exponent, so T_r(H) stays smooth in H.
InversionResult invertSumsTest(double observed, int points, int lastLag, double centre,
                               double hurstSe, const SumsStatisticMaker& makeStatistic,
                               FbmSums method, const InversionOptions& options = {});

// The inversion over replicates drawn by the caller: draw(h, slopes) fills
// one statistic per replicate (options.replicates of them) at exponent h,
// replicate r from the same random numbers at every exponent (common random
// numbers, as above), on as many threads as it likes. For a model that is
// not fBm's alone (fBm seen through white noise).
using ReplicateStatistics = std::function<void(double h, std::vector<double>& statistics)>;
InversionResult invertReplicatesTest(double observed, double centre, double hurstSe,
                                     const ReplicateStatistics& draw,
                                     const InversionOptions& options = {});

// The same interval under the estimate's normal law, T ~ N(2H, sd(H)^2):
// { H : |t - 2H| <= z sd(H) }, z the normal law's (1 + level) / 2 quantile
// (1.96 at 95 %), its ends found by bisection
// to 1e-9, with the clipping and edge flags of the simulated inversion.
// Simulates nothing (`simulated` 0, no exponents). Valid where the
// estimate's law is near normal (normal_theory.h); `slopeSd` is asked at H
// in [options.lowest, options.highest] only.
InversionResult invertNormalTest(double observed, const std::function<double(double)>& slopeSd,
                                 const InversionOptions& options = {});

}  // namespace lagsf::stats::exponent
