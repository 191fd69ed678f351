// lagfit's fit and interval for a table of lag sums held in memory: the
// scaling exponent of S(k) against k and its 95% interval, the same result
// that `lagfit --json` gives for the program's table file of the same sums.
//
// The sums are turned into the lines the program writes for them (ln k and
// ln S(k) to the digits of the table's fields, up to the first zero sum) and
// analysed by lagfit's own code, so the fit sees what lagfit sees in the
// file and `FitResult::json` is byte for byte what `lagfit --json` writes
// (with `FitOptions::name` as the table's name).
//
//   std::vector<float> sums(1000, 0.0f);
//   lagsf::addLagSums(x, sums);
//   lagsf::FitOptions options;
//   options.points = static_cast<std::int64_t>(x.size());  // N: the interval can be made
//   const lagsf::FitResult r = lagsf::fitLagSums(sums, options);
//   // r.hurst, r.hurstCi->low, r.hurstCi->high, r.warnings, r.json
//
// With `orders` (and the series) the structure functions of those orders
// are analysed over the fit range as `lagfit --orders` does: the exponent
// zeta(q) of each order with its interval, the intermittency lambda2 with
// its interval, and the p-value of the test of multifractality.
//
//   options.series = std::span<const float>(x);
//   options.orders = {1, 2, 3, 4};
//   const lagsf::FitResult m = lagsf::fitLagSums(sums, options);
//   // m.orders[2].zeta, m.orders[2].zetaCi, m.intermittency->lambda2,
//   // m.multifractal->pValue
//
// `ess`, `signedOrders` and `integralScale` are --ess, --signed and
// --integral-scale: each order's exponent against the third's, the signed
// means of the odd orders, and the walks' integral scale.
//
// Errors: every request lagfit would refuse (an option out of range, an
// option that needs another, sums the program writes no table of, a series
// whose sums are not these, fewer than 3 lags to fit, orders without the
// series...) throws FitError,
// whose what() is the whole message. Options are named in messages by the
// fields of FitOptions ("points must be from 2 to 2147483647, not 1"), the
// lag range too ("lags=(300, 10): ..."); the checks against the table and the
// series keep lagfit's own wording ("--lags 10:500: sums ends at lag 300").
// std::bad_alloc and what the progress callback throws pass through.
//
// Threads: fits run one at a time in a process (the simulation's FFT
// planner is not thread-safe); a second caller waits. The fit runs under the
// program's floating-point settings (round to nearest, subnormals kept) and
// gives the caller's settings back when it returns or throws. Nothing here
// writes to a standard stream or ends the process; only FFTW, which the
// interval's simulation uses, aborts the process if it cannot allocate its
// working memory.
#pragma once

#if __cplusplus < 202002L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#error "lagsf's headers need C++20: compile with -std=c++20 or later"
#endif

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lagsf {

// A request the fit cannot serve; what() says what and how to mend it.
class FitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FitWeights {
  kNone,  // every lag alike (lagfit --weights none)
  kLog    // each decade of lags alike (--weights log)
};

enum class FitIntervalKind {
  kParametric,  // parametric bootstrap under fractional Brownian motion; needs N
  kBlock        // moving-block bootstrap of the series; needs `series`
};

struct FitLagRange {
  int first = 1;
  int last = 0;
};

// lagfit's options. Whole numbers are 64-bit so that an out-of-range value
// is refused by name rather than cut.
struct FitOptions {
  // N, the series length (--points), 2 or more. With it the ordinate is
  // ln(S(k) / (N - k)) and the parametric interval is made.
  std::optional<std::int64_t> points;
  // The series itself (--series): its values must be finite, and its sums
  // (of its first `points` values when `points` is given) must be `sums`.
  // N is its length unless `points` is given. It is read during the call only.
  std::optional<std::span<const float>> series;
  // The fit range (--lags): 1 <= first, first + 2 <= last <= 1000. Default:
  // lags up to 100, or N / 20 when smaller.
  std::optional<FitLagRange> lags;
  // --lags auto: fit the longest range of lags 1 to N / 20 (at most 1000)
  // that the line check accepts as a line, and report the crossover to the
  // range beside it (FitResult::scalingRange, crossover). Needs N and at
  // least 19 resamples; not with `lags`.
  bool autoLags = false;
  FitWeights weights = FitWeights::kNone;
  // Default: the parametric interval when N is known, none otherwise.
  std::optional<FitIntervalKind> interval;
  std::optional<std::int64_t> resamples;  // 10 to 100000 (default 200); needs N
  std::optional<std::int64_t> seed;       // 0 to 2^63 - 1 (default 1); needs N
  std::optional<std::int64_t> block;      // block length of kBlock, in increments
  // --orders: the structure functions of these orders (each from 0.01 to 8,
  // no two closer than 0.01) from the series, analysed over the fit range: each
  // order's exponent zeta(q), the intermittency and the test of
  // multifractality (FitResult::orders, intermittency, multifractal). Needs
  // `series`. Empty: not asked for.
  std::vector<double> orders;
  // --ess: each order's exponent against the third's too (FitOrder::ess),
  // the slope of ln S_q(k) against ln S_3(k) over the fit range, with its
  // interval. Needs 3 among `orders`.
  bool ess = false;
  // --signed: the signed means of the odd whole orders of `orders` (1, 3,
  // 5, 7; one at least) over the fit range (FitResult::signedOrders).
  bool signedOrders = false;
  // --integral-scale: T of the multifractal random walks behind the orders'
  // intervals, 1 to 10^9 (default: N). Needs `orders`.
  std::optional<std::int64_t> integralScale;
  // --threads: at most this many threads, 1 or more (default: one a core
  // the calling thread may use, as its affinity mask allows). The result is
  // the same to the last bit whatever the count.
  std::optional<std::int64_t> threads;
  // The result's table name (lagfit gives the file's name).
  std::string name = "sums";
  // Told after each bootstrap resample the calling thread draws, on the
  // calling thread, with the resamples done by every thread (so `done` may
  // step by more than one with threads) and their total; with `orders`,
  // after each resample of their bootstraps too (done counts from 1 again in
  // each, total the resamples). An exception it throws ends the fit and reaches the caller
  // unchanged (a way to cancel a long fit), in the orders' step as well.
  std::function<void(int done, int total)> progress;
};

struct ConfidenceInterval {
  double low = 0.0;
  double high = 0.0;
};

// A doubt about the fit (lagfit's warnings), with the number that raised it.
struct FitWarning {
  // "line", "edge", "range" or "tails"; with orders also "moment",
  // "heavy-tails", "linearisation" or "resamples" (these with an empty
  // measure and NaN value and threshold)
  std::string kind;
  std::string measure;  // what `value` is: "p-value", "slope", "last lag / N"
  double value = 0.0;
  double threshold = 0.0;
  std::string message;  // one sentence for a reader
};

// The exponent of one order of FitOptions::orders: the least-squares slope
// of ln S_q(k) against ln k over the fit range, S_q(k) the mean of
// |x[j+k] - x[j]|^q.
struct FitOrder {
  double q = 0.0;
  double zeta = 0.0;
  // 95 % interval from simulated multifractal random walks; empty when none
  // could be made.
  std::optional<ConfidenceInterval> zetaCi;
  double h = 0.0;                    // zeta / q
  bool momentMayBeInfinite = false;  // q reaches the increments' tail index: not in lambda2's fit
  bool fitted = false;               // used in the fit of lambda2
  // With FitOptions::ess: the slope of ln S_q(k) against ln S_3(k) over the
  // fit range (zeta(q) / zeta(3) where both scale), and its 95 % interval
  // from the same walks; NaN and empty otherwise.
  double ess = 0.0;
  std::optional<ConfidenceInterval> essCi;
};

// The signed mean M_q(k) of an odd whole order over the lags of the fit
// range: for q = 1 the mean increment M_1(k), the drift; for q = 3, 5, 7 the
// mean of (x[j+k] - x[j] - M_1(k))^q, about the drift (lagfit --signed).
struct FitSignedOrder {
  double q = 0.0;
  int sign = 0;            // +1 or -1, the sign at most of the lags; 0: M_q is 0 at every lag
  double zeta = 0.0;       // slope of ln |M_q(k)| against ln k; NaN when the sign changes
  double share = 0.0;      // the share of the lags with that sign
  double asymmetry = 0.0;  // the mean of M_q(k) over the same mean of |.|^q, -1 to 1
  int lags = 0;            // the lags summarised
};

// The log-normal model's curvature of zeta(q): zeta(q) = (H + lambda2 / 2) q
// - lambda2 q^2 / 2, fitted to the orders' exponents.
struct FitIntermittency {
  double lambda2 = 0.0;  // NaN when withheld (fewer than 2 orders with finite moments)
  std::optional<ConfidenceInterval> lambda2Ci;
  double logNormalH = 0.0;     // the model's H; NaN when withheld
  FitLagRange lags;            // the lags of the exponents' fits
  double integralScale = 0.0;  // T of the simulated walks (FitOptions::integralScale, or N)
};

// The test of lambda2 = 0 against fractional Brownian motions.
struct FitMultifractalTest {
  double pValue = 0.0;  // small: the series is multifractal; NaN when withheld
  double hurst = 0.0;   // zeta(2) / 2, the H of the simulated fBm
  int resamplesFbm = 0;
  int resamplesMrw = 0;
  bool heavyTails = false;  // the intermittency and the test are withheld
  double tailIndex = 0.0;   // Hill's estimate for the lag-1 increments
};

struct FitResult {
  std::string table;  // FitOptions::name
  int firstLag = 0;   // the fit range as resolved
  int lastLag = 0;
  int lagsFitted = 0;                  // lags of the range with a finite sum
  std::vector<int> leftOut;            // lags of the range left out: infinite sum
  std::optional<std::int64_t> points;  // N, when known
  // With N and no range asked for, the GLS estimate on the mean squares of
  // the first lags; otherwise least squares over the range.
  double slope = 0.0;
  double r2 = 0.0;     // of the least-squares line over the range
  double hurst = 0.0;  // slope / 2
  // "test-inversion" (N known), "parametric-bootstrap" (N known and a range
  // asked for, when the resamples come from the normal limit: N of 100000 or
  // more at H up to 5/8), "block-bootstrap" or "none" (N unknown).
  std::string interval;
  // The interval's standard error and 95% intervals; empty for "none".
  std::optional<double> slopeSe;
  std::optional<ConfidenceInterval> slopeCi;
  std::optional<ConfidenceInterval> hurstCi;
  // With FitOptions::orders: one entry per order, in the order asked, and
  // the intermittency and the test; empty otherwise.
  std::vector<FitOrder> orders;
  std::optional<FitIntermittency> intermittency;
  std::optional<FitMultifractalTest> multifractal;
  std::vector<FitWarning> warnings;
  // With FitOptions::signedOrders: one per odd whole order, in the order
  // asked; empty otherwise.
  std::vector<FitSignedOrder> signedOrders;
  // What `lagfit --json` writes for this table: one JSON object and a line
  // feed, with every further detail (the bootstraps, the bend, local slopes).
  std::string json;
};

// Fits the sums (lag k at index k - 1, as addLagSums forms them; the table
// ends before the first zero sum, and a nonzero sum past lag 1000 is
// refused). Throws FitError as described above.
FitResult fitLagSums(std::span<const float> sums, const FitOptions& options = {});

}  // namespace lagsf
