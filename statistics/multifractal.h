// Scaling exponents of every order, intermittency, and a test of
// multifractality, for a series held in memory (NaN values are gaps).
//
// Exponents. For each order q, zeta(q) is the least-squares slope of
// ln S_q(k) against ln k over lags firstLag..lastLag (default
// defaultMultifractalFirstLag to min(100, N / 20): from lag 10 when the
// range reaches lag 50, since the sum of a few non-Gaussian steps is still
// on its way to the Gaussian law and bends zeta(q) as a cascade would),
// S_q(k) the mean of |x[j+k] - x[j]|^q over the pairs of lag k without a
// gap (lagsf::structureFunctions). A lag with fewer than minPairs such
// pairs is left out of every order's fit.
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
// of skewed steps (tools/lagfit/study/signed_means.py); the random-sign
// test below decides whether a sign is claimed.
//
// The walks. Every interval and the test come from one set of simulated
// series a bootstrap, shared by every order, ESS and the magnitudes: walks
// x = cumsum(e exp(omega)), e fGn at the data's H = zeta(2)-hat / 2 (kept in
// [0.01, 0.99]) and omega the log-volatility of the multifractal random
// walk (mrw.h) at lambda2* = the magnitudes' lambda2 (kept in [0, 0.5];
// none at 0, which is fBm), integral scale T (default N), with the data's
// length and gap pattern. zeta(q) of such a walk is q H + lambda2 q (2 - q)
// / 2. Three sets: at lambda2 0 (fBm), at lambda2*, and at a second point
// above it (max(2 lambda2*, lambda2* + the first set's 95 % range, 0.02)).
// They are shared out among the usable cores, pair p of a set from a
// stream of its own, so the count changes no bit.
//
// Intervals of zeta(q) (and of ess(q)): the basic (reverse percentile)
// interval, estimate minus the 97.5 % and 2.5 % points of (resampled
// estimate - the walk's true value), from the two cascade sets pooled
// (pooledExponents; one point at a small lambda2 gives intervals too short).
// The walks have the data's H, so the intervals widen with persistence as
// the estimates' spread does.
//
// Interval of lambda2 (the orders' and the magnitudes'): the spread grows
// fast with lambda2 and the estimate is skewed, so the interval inverts
// the 95 % band of the three sets (a Neyman belt, beltInterval). c1 and c3
// of the magnitudes: basic intervals from the set at lambda2* (its truth
// c1 = H + lambda2*, c3 = 0); T: the basic interval of ln T.
//
// The magnitudes (magnitudes.h): lambda2 of the covariance of the lag-1
// log-magnitudes beyond what the increments' linear correlations give
// (over lags 1 to N / 20), its integral scale T and whether an exponential
// law fits it better (shortMemory: volatility clustering, not a cascade);
// c1, c2, c3 from the cumulants across the orders' lags. They need no
// moment, so they answer where the tails withhold lambda2 of the orders.
//
// Test. The magnitudes' lambda2 against three nulls, each p-value
// (1 + #{resampled >= observed}) / (resamples + 1), one-sided:
//   fbm           the fBm walks (Gaussian, the data's H);
//   shuffled      the data's increments between adjacent present values
//                 permuted (the walk rebuilt, jumps across gaps kept): the
//                 increments' law exactly, no dependence;
//   fgn-marginal  each fBm walk's noise sent through the increments' law by
//                 its normal quantile (surrogates.h): the linear
//                 correlations of the data's H with the data's law.
// The test's p-value is the largest (an intersection-union test); `held`
// names that null when it is above kNullLevel ("the curvature is that of
// fBm / the marginal law / the linear correlations"); `claimed` (called
// multifractal) needs every null to reject and no short memory. Without
// shuffledTest only the fBm null is run.
//
// Heavy tails. Hill's estimate alpha-hat of the tail index of the lag-1
// increments (tail_index.h, the upper k = tailCount order statistics) and
// its lower bound alpha-hat (1 - 2 / sqrt(k)). An order q at or above the
// bound may have an infinite moment unless the walks at lambda2* show a
// tail as heavy (the data's alpha-hat at or above the 2.5 % point of
// theirs: a cascade has every moment, and its finite-sample tail index is
// what the walks show). A flagged order is shown as such, not as a point
// of the spectrum, and left out of the intermittency fit. When fewer than
// 3 orders remain, lambda2 of the orders and its interval are not reported
// (NaN) and a "heavy-tails" warning says why; the magnitudes and the test
// still answer.
//
// Signed orders' test: |asymmetry| among surrogates whose increments have
// random signs (their sizes and dependence kept); `sign` is 0 (and `zeta`
// NaN) unless p <= kNullLevel. With the default first lag the signed
// means are taken from lag 1.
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
  int firstLag = 0;           // 0: defaultMultifractalFirstLag(last lag)
  int lastLag = 0;            // 0: defaultMultifractalLastLag(N)
  int minPairs = 10;          // a lag with fewer pairs without a gap is left out
  bool ess = false;           // also ess(q), the slope of ln S_q on ln S_3, with intervals
  bool signedOrders = false;  // also the signed means of the odd whole orders
};

struct MultifractalOptions {
  int resamples = 200;          // of each bootstrap (MRW and fBm); 0: no intervals, no test
  std::uint64_t seed = 1;       // each bootstrap has a stream of its own made from it
  double integralScale = 0;     // T of the MRW; 0: the series' length
  int tailCount = 0;            // Hill's k; 0: defaultTailCount(increments)
  bool test = true;             // the tests of lambda2 = 0
  bool pooledExponents = true;  // zeta intervals from both MRW points of the belt (see above)
  bool shuffledTest = true;     // the surrogate nulls too (shuffled, fGn mapped to the law)
  bool tailGuard = true;        // false: fit every order whatever the tails (a user who knows
                                // the moments exist; the study, to show what the guard prevents)
  // Told progress(what, done, total) after each resample of each bootstrap,
  // done = 1..total, total = resamples; `what` names the bootstrap
  // (kMrwBootstrap, kFbmBootstrap, kSecondMrwBootstrap, kShuffledBootstrap,
  // kSignBootstrap). With threads, `done` may step by more than one; the
  // last call of each bootstrap has done = total.
  std::function<void(const std::string& what, int done, int total)> progress;
};

// The bootstraps' names as progress tells them, in the order they run.
inline constexpr const char* kMrwBootstrap = "orders, MRW bootstrap";
inline constexpr const char* kFbmBootstrap = "orders, fBm test";
inline constexpr const char* kSecondMrwBootstrap = "orders, second MRW point";
inline constexpr const char* kShuffledBootstrap = "orders, shuffled test";
inline constexpr const char* kSignBootstrap = "orders, random signs";

// The level of the nulls' tests and of the signed orders' sign: 5 %.
inline constexpr double kNullLevel = (100 - kLevelPercent) / 100.0;

// The names of the nulls, in the order they are reported.
inline constexpr const char* kFbmNull = "fbm";
inline constexpr const char* kShuffledNull = "shuffled";
inline constexpr const char* kMarginalNull = "fgn-marginal";

// The first lag of the orders' fit when none is given: 10 when the last
// lag is 50 or more (the sum of a few non-Gaussian steps is still on its
// way to the Gaussian law, and bends zeta(q) as a cascade would), else 1.
int defaultMultifractalFirstLag(int lastLag);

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
  // The p-value of |asymmetry| among random-sign surrogates (NaN when not
  // tested); with one, `sign` is 0 unless p <= kNullLevel.
  double pValue = NAN;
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

// One null of the test of multifractality: the p-value of the magnitudes'
// lambda2 among its surrogates'.
struct NullTest {
  std::string name;  // kFbmNull, kShuffledNull, kMarginalNull
  double pValue = NAN;
  int resamples = 0;  // that gave a statistic
};

// The magnitudes' evidence (magnitudes.h) with intervals from the walks.
struct MagnitudeResult {
  double lambda2 = NAN, lambda2Low = NAN, lambda2High = NAN;  // the covariance's slope; belt
  double c1 = NAN, c1Low = NAN, c1High = NAN;                 // across scales; basic interval
  double c2 = NAN;                                            // -slope of the variance
  double c3 = NAN, c3Low = NAN, c3High = NAN;
  double integralScale = NAN, integralScaleLow = NAN, integralScaleHigh = NAN;
  double memoryTime = NAN;   // tau_c of the exponential model
  bool shortMemory = false;  // the exponential model fits better: volatility clustering
  int lastTau = 0;           // the covariance's lags are 1 to lastTau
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
  std::vector<NullTest> nulls;  // each null's p-value (the fBm one alone without shuffledTest)
  std::string held;             // the null with the largest p-value when it is above the level
  bool claimed = false;         // every null rejects at kNullLevel, and no short memory
  MagnitudeResult magnitudes;
  TailIndex tail;
  bool heavyTails = false;  // the intermittency and the test are withheld
  int resamplesMrw = 0, resamplesFbm = 0, resamplesShuffled = 0;  // that gave every estimate
  double walkHurst = 0.0, walkLambda2 = 0.0;  // the H and lambda2 of the simulated walks
  double tailQuantile = NAN;                  // the 2.5 % point of the walks' tail indices
  double clippedShare = 0.0;                  // of the MRW embedding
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
