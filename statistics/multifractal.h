// Scaling exponents of every order, intermittency, and a test of
// multifractality, for a series held in memory (NaN values are gaps).
//
// Exponents. For each order q, zeta(q) is the least-squares slope of
// ln S_q(k) against ln k over lags firstLag..lastLag (default 1 to
// min(100, N / 20)), S_q(k) the mean of |x[j+k] - x[j]|^q over the pairs of
// lag k without a gap (lagsf::structureFunctions). A lag with fewer than
// minPairs such pairs is left out of every order's fit.
//
// Intermittency. The log-normal model zeta(q) = (H + lambda2/2) q -
// lambda2 q^2 / 2 (so H = zeta(1), and lambda2 is the curvature of the
// curve) is fitted to the exponents of the fitted orders by least squares
// with no intercept (zeta(0) = 0).
//
// Extended self-similarity (on request). For each order, ess(q) is the
// least-squares slope of ln S_q(k) against ln S_3(k) over the same lags
// (Benzi et al. 1993): where S_q(k) ~ k^zeta(q) it is zeta(q) / zeta(3),
// and it keeps that meaning where both curves bend alike (near a crossover
// or the dissipation range of turbulence), which a ratio of two slopes on
// ln k does not. The third order is added to the fit when not asked for.
//
// Signed odd orders (on request). For each odd whole order q of the
// request, the signed mean M_q(k) over the lags fitted (signedMeans and
// summariseSigned below): for q = 1 the mean increment, the drift; for q =
// 3, 5, 7 the mean of (x[j+k] - x[j] - M_1(k))^q, taken about the lag's mean
// increment so that a drift (the process's, or the sample's own: a walk of
// N steps ends about sqrt(N) steps from where it began) does not pass for
// asymmetry. The third order's sign is the direction of an energy cascade
// in turbulence (S_3(r) = -4/5 eps r); a velocity record is stationary, its
// M_1(k) is near 0, and the centred mean is the plain one there. Measured
// on Gaussian walks (N 10,000, lags 1 to 100, 40 seeds): the plain third
// moment kept one sign at every lag in 65 % of them, growing like k^2 (the
// sample's drift 3 M_1 S_2), the centred one in 10 %, and in 92 % of walks
// of skewed steps (tools/lagfit/study/signed_means.py). No interval: the
// models simulated here are symmetric, and their signed means are 0.
//
// Intervals of zeta(q) (and of ess(q) on request): a parametric
// bootstrap under the log-normal multifractal random walk (mrw.h) at
// lambda2* = max(lambda2-hat, 0) (at most 0.5), integral scale T (default
// N), with the data's length and gap pattern, fitted exactly as the data;
// the basic (reverse percentile) interval: estimate minus the 97.5 % and
// 2.5 % points of (resampled estimate - the simulated model's true value),
// which carries the estimator's bias over as well as its spread. The MRW's
// true zeta(q) is mrwZeta(q, lambda2*); its H is (1 + lambda2*) / 2, fixed
// by the model: the resamples' deviations are taken to hold for the data's H.
// With pooledExponents (the default) the deviations of the belt's second
// MRW point (below) are pooled with these: the exponents' spread grows with
// lambda2 as lambda2-hat's does, and one point at a small lambda2-hat gives
// intervals too short (MRW, N = 50,000, 50 series: 78 to 88 % coverage from
// one point, 88 to 94 % pooled, the intervals 30 to 70 % wider).
//
// Interval of lambda2: the spread of lambda2-hat grows fast with lambda2
// (with T = N one series sees little of the slow log-correlated modulation,
// and lambda2-hat is right-skewed), so a basic interval at lambda2* is far
// too short when lambda2-hat happens to be small. The interval inverts the
// 95 % band instead (a Neyman belt): the band's 2.5 % and 97.5 % points of
// lambda2-hat are known at three values of lambda2 (0 from the fBm
// resamples, lambda2* and a second MRW above it), joined linearly, and the
// interval is every lambda2 whose band holds the estimate (beltInterval).
//
// Test. The p-value of lambda2 = 0 is that of lambda2-hat among the
// lambda2-hats of fractional Brownian motions at H = zeta(2)-hat / 2 (kept
// inside [0.01, 0.99]), same length, lags, orders and gaps:
// (1 + #{resampled >= observed}) / (resamples + 1), one-sided.
// On request (shuffledTest), a second p-value against shuffled surrogates:
// the data's increments between adjacent present values permuted at random
// (the walk rebuilt from them, each jump across a gap kept as it is), which
// keeps the increments' law exactly, heavy tail included, and destroys
// their dependence; the test's p-value is then the larger of the two (an
// intersection-union test). It is off by default: with the integral scale
// near N, most of a log-normal MRW's apparent curvature at lags up to 100
// comes from its increments' law too, and the surrogate test has little
// power (3 of 20 MRWs with lambda2 = 0.04, N = 10,000).
//
// Heavy tails. Hill's estimate alpha-hat of the tail index of the lag-1
// increments (tail_index.h: the estimate the tail warning uses too, from
// the upper k = tailCount order statistics), and its lower bound alpha-hat (1 - 2 / sqrt(k))
// (Hill's estimate is about normal with standard deviation alpha / sqrt(k)). An order q at or above
// the bound may have an infinite moment (the data do not show that it is
// finite): its exponent and interval are flagged (to be shown as such, not
// as a point of the spectrum), and it is left out of the intermittency fit
// and the test. When fewer than 3 fitted
// orders remain, lambda2, its interval and the p-value are not reported
// (NaN) and a "heavy-tails" warning says why: a heavy-tailed random walk
// bends zeta(q) in finite samples as a multifractal would.
//
// Progress and stopping. The bootstraps tell `progress` after each
// resample, on the calling thread, between the resamples' work (no thread
// of the structure functions is running then). What it throws ends the
// analysis and reaches the caller unchanged: the way to cancel a long run
// (the second-order fit's progress callback works the same way).
//
// Nothing here prints or ends the process; errors are std::invalid_argument
// with the whole message. Seeded: the same series, request and options give
// the same result on every machine, with or without a progress callback.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "numeric/structure_functions.h"
#include "statistics/constants.h"
#include "statistics/tail_index.h"

namespace lagsf::stats {

struct MultifractalRequest {
  // Each finite, from kLeastOrder to kLargestOrder, no two closer than kLeastOrder.
  std::vector<double> orders{1, 2, 3, 4};
  int firstLag = 1;
  int lastLag = 0;            // 0: defaultMultifractalLastLag(N)
  int minPairs = 10;          // a lag with fewer pairs without a gap is left out
  bool ess = false;           // also ess(q), the slope of ln S_q on ln S_3, with intervals
  bool signedOrders = false;  // also the signed means of the odd whole orders
};

struct MultifractalOptions {
  int resamples = 200;          // of each bootstrap (MRW and fBm); 0: no intervals, no test
  std::uint64_t seed = 1;       // the fBm test uses seed + 1, the shuffles seed + 2
  double integralScale = 0;     // T of the MRW; 0: the series' length
  int tailCount = 0;            // Hill's k; 0: defaultTailCount(increments)
  bool test = true;             // the tests of lambda2 = 0
  bool pooledExponents = true;  // zeta intervals from both MRW points of the belt (see above)
  bool shuffledTest = false;    // also the shuffled-surrogate test (see above)
  bool tailGuard = true;        // false: fit every order whatever the tails (a user who knows
                                // the moments exist; the study, to show what the guard prevents)
  // Told progress(what, done, total) after each resample of each bootstrap,
  // done = 1..total, total = resamples; `what` names the bootstrap
  // (kMrwBootstrap, kFbmBootstrap, kSecondMrwBootstrap, kShuffledBootstrap).
  std::function<void(const std::string& what, int done, int total)> progress;
};

// The bootstraps' names as progress tells them, in the order they run.
inline constexpr const char* kMrwBootstrap = "orders, MRW bootstrap";
inline constexpr const char* kFbmBootstrap = "orders, fBm test";
inline constexpr const char* kSecondMrwBootstrap = "orders, second MRW point";
inline constexpr const char* kShuffledBootstrap = "orders, shuffled test";

// Lags up to min(100, N / 20), at least 3.
int defaultMultifractalLastLag(int length);

// --- The pieces, each usable alone -------------------------------------

// Least-squares slopes of ln S_q(k) against ln k, one per order of `sf`,
// over lags first..last with at least minPairs pairs and a positive finite
// S_q. NaN for an order with fewer than 3 such lags. `lagsUsed` (optional)
// receives the lags of the fit (common to every order unless an S_q is 0).
std::vector<double> fitExponents(const StructureFunctions& sf, int first, int last, int minPairs,
                                 std::vector<int>* lagsUsed = nullptr);

// Extended self-similarity: the least-squares slope of ln S_q(k) against
// ln S_ref(k) for each order of `sf`, ref = sf.orders[reference], over
// lags first..last with at least minPairs pairs and both S_q and S_ref
// positive and finite. NaN for an order with fewer than 3 such lags, or
// when S_ref is the same at all of them.
std::vector<double> fitEssExponents(const StructureFunctions& sf, std::size_t reference, int first,
                                    int last, int minPairs);

// The signed means of odd whole orders at `lags`, over the pairs of each
// lag without a gap (NaN = gap): with d = x[j+k] - x[j] and m = M_1(k) the
// mean of d, M_1(k) = m and A_1(k) = mean |d|; for q >= 3, M_q(k) = mean
// (d - m)^q and A_q(k) = mean |d - m|^q. NaN at a lag with no pair. Each
// lag is two passes over its pairs (the mean, then the powers by
// multiplication), the sums plain and in increasing j.
//   x = {0, 3, 2, 1, 0}, q = 3, lags {1, 2}:
//   lag 1: d = 3, -1, -1, -1, m = 0:    M_3 = 6,          A_3 = 7.5
//   lag 2: d = 2, -2, -2,     m = -2/3: M_3 = 128/27,     A_3 = 640/81
// std::invalid_argument for an order that is not odd and whole, or a lag
// below 1.
struct SignedMeans {
  std::vector<double> orders;
  std::vector<int> lags;
  std::vector<double> signedMean;    // [order * lags.size() + i]: M_q(lags[i])
  std::vector<double> absoluteMean;  // the same layout: A_q(lags[i])
};
SignedMeans signedMeans(std::span<const double> x, std::span<const double> orders,
                        std::span<const int> lags);

// The summary of one order's signed means M_q at `lags` (with A_q, the
// absolute means beside them; lags where either is NaN are passed over):
//   sign       the sign M_q(k) has at most of the lags (+1 or -1); at a tie
//              the sign of the asymmetry; 0 when every M_q(k) is 0
//   share      the share of the lags where M_q(k) has that sign
//   zeta       the least-squares slope of ln |M_q(k)| against ln k when
//              the sign holds at every lag (share 1, 3 or more lags);
//              NaN when it changes inside the range
//   asymmetry  the mean over the lags of M_q(k) / A_q(k), from -1 to 1:
//              the part of the absolute moment that does not cancel
// Neighbouring lags share most of their pairs, so one sign at every lag is
// no test that the mean differs from 0: the asymmetry says how large it is.
// std::invalid_argument when the three spans differ in length.
struct SignedOrder {
  double q = 0.0;
  int sign = 0;
  double share = 0.0;
  double zeta = 0.0;
  double asymmetry = 0.0;
  int lags = 0;  // the lags summarised (those with a signed mean)
};
SignedOrder summariseSigned(double q, std::span<const int> lags, std::span<const double> signedMean,
                            std::span<const double> absoluteMean);

// An odd whole number (1, 3, 5, 7): the orders with a signed mean. Inline,
// so that the option rules that ask it (options.cpp) need none of the
// analysis.
inline bool oddWholeOrder(double q) {
  return q >= 1 && q <= kFastOrders && q == std::floor(q) && std::fmod(q, 2.0) == 1.0;
}

// The log-normal model's fit: least squares of zeta(q) on a q - b q^2 / 2
// (no intercept); lambda2 = b, H = a - b / 2. Needs 2 or more distinct
// orders (std::invalid_argument); with exactly 2 the curve passes through
// both. NaN exponents are refused too.
struct LogNormalFit {
  double hurst = 0.0;  // zeta(1) of the fitted curve
  double lambda2 = 0.0;
};
LogNormalFit fitLogNormal(std::span<const double> orders, std::span<const double> zeta);

// alpha (1 - 2 / sqrt(k)): about a 97.5 % lower confidence bound of alpha
// (two of Hill's standard errors alpha / sqrt(k) below it).
double tailLowerBound(const TailIndex& tail);

// Whether order q may have an infinite moment under `tail`:
// q >= tailLowerBound(tail).
bool momentMayBeInfinite(double q, const TailIndex& tail);

// A shuffled surrogate of `x` into `out` (same size): the increments
// between adjacent present values permuted (Fisher-Yates over
// mt19937_64), the walk rebuilt from x's first present value, each jump
// across a gap (from the last present value before it to the first after)
// kept, gaps where x has them.
void shuffledSurrogate(std::span<const double> x, std::uint64_t& state, std::span<double> out);

// The 95 % interval of a parameter from simulated estimates at a few of its
// values (a Neyman belt): with lo(l) and hi(l) the 2.5 % and 97.5 % points
// of the estimates simulated at l, joined linearly between the points, the
// lower end is where hi first reaches `estimate`, the upper end where lo
// first reaches it. Below the first point the edges are carried on by a
// shift (the basic interval's rule), above the last by the last segment's
// slope when positive (else by a shift). Points with fewer than 2 finite
// estimates are ignored; both ends NaN when none is left or the estimate
// is not finite.
struct BeltPoint {
  double lambda2 = 0.0;
  std::vector<double> estimates;
};
void beltInterval(double estimate, std::vector<BeltPoint> points, double& low, double& high);

// The p-value of `observed` among `simulated`: (1 + #{s >= observed}) /
// (size + 1); NaN for a NaN observation (NaN resamples are dropped).
double upperPValue(double observed, std::span<const double> simulated);

// --- The whole analysis ------------------------------------------------

struct OrderExponent {
  double q = 0.0;
  double zeta = 0.0;
  double ciLow = 0.0, ciHigh = 0.0;               // NaN without resamples
  double ess = 0.0, essLow = 0.0, essHigh = 0.0;  // ess(q) and its interval; NaN unless asked
  bool momentMayBeInfinite = false;               // q >= the tail index
  bool fitted = false;                            // used in the intermittency fit
  // The data's curve, for a plot: lnStructure[k - 1] = ln S_q(k) for lags
  // k = 1..lastLag (those below firstLag too, outside the fit), NaN where a
  // lag has fewer than minPairs pairs or S_q is not positive; and the
  // least-squares line's intercept over the lags fitted, so that
  // ln S_q(k) ~ intercept + zeta ln k there.
  std::vector<double> lnStructure;
  double intercept = 0.0;
};

struct MultifractalWarning {
  std::string kind;  // "heavy-tails", "moment", "linearisation", "resamples"
  std::string message;
};

struct MultifractalResult {
  int length = 0;
  int firstLag = 0, lastLag = 0;
  std::vector<int> lags;  // the lags fitted
  std::vector<OrderExponent> orders;
  std::vector<SignedOrder> signedOrders;  // the odd whole orders, in the order asked; on request
  double integralScale = 0.0;             // T of the simulated walks
  double hurst = 0.0;       // zeta(2) / 2, the H of the fBm test (kept in [0.01, 0.99])
  double zeta2 = 0.0;       // zeta(2) itself, whether or not 2 is among the orders
  double logNormalH = 0.0;  // H of the log-normal fit (zeta(1) of the curve)
  double lambda2 = 0.0;     // NaN when withheld
  double lambda2Low = 0.0, lambda2High = 0.0;
  double pValue = 0.0;          // the test's; NaN when withheld or not tested
  double pValueFbm = 0.0;       // against fBm
  double pValueShuffled = 0.0;  // against shuffled increments; NaN unless asked for
  TailIndex tail;
  bool heavyTails = false;  // the intermittency and the test are withheld
  int resamplesMrw = 0, resamplesFbm = 0, resamplesShuffled = 0;  // that gave every estimate
  double clippedShare = 0.0;                                      // of the MRW embedding
  std::vector<MultifractalWarning> warnings;
};

// The whole analysis of `x` (N = x.size() values, NaN = gap). Errors
// (std::invalid_argument, naming the value): N < 40; an infinite value;
// orders not finite, not in [kLeastOrder, kLargestOrder], repeated or closer
// than kLeastOrder; firstLag < 1 or lastLag
// < firstLag + 2 or lastLag >= N; minPairs < 1; resamples < 0; an
// integral scale below 1; signed means asked for with no odd whole order;
// fewer than 3 lags with minPairs pairs; a lag-2
// exponent that cannot be fitted; too few increments for Hill's k.
MultifractalResult analyseMultifractal(std::span<const double> x,
                                       const MultifractalRequest& request,
                                       const MultifractalOptions& options);

}  // namespace lagsf::stats
