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
// The result is one schema: every struct of it is declared once below with
// its field list (ResultFields), each field's key, member, unit and meaning.
// The JSON text, Python's result objects and their to_dict(), and lagfit's
// plot are all made by walking these lists (forEachField), so a field holds
// the same value in each, and a field added to a struct and to its list
// reaches them all.
//
// Errors: every request lagfit would refuse (an option out of range, an
// option that needs another, sums the program writes no table of, a series
// whose sums are not these, fewer than 3 lags to fit, orders without the
// series...) throws FitError, whose what() is the whole message. Options are
// named in messages by the fields of FitOptions ("points must be from 2 to
// 2147483647, not 1"), with the value given where the message shows it
// ("lags=(300, 10): ...", "lags=(10, 500): sums ends at lag 300",
// "lags='auto': ..."). std::bad_alloc and what the progress callback throws
// pass through.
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

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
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
  // --profile: analyse the cumulative sum of the mean-removed series
  // instead of the series (a stationary noise is a walk's increments):
  // the table of `sums` is replaced by the profile's. Needs `series`.
  bool profile = false;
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

// ---------------------------------------------------------------- the result
// The meaning and unit of every field is in the struct's field list, below
// the structs.

struct ConfidenceInterval {
  double low = 0.0;
  double high = 0.0;
};

struct FitBlockBootstrap {
  int resamples = 0;
  int dropped = 0;
  int block = 0;
  std::uint64_t seed = 0;
  double spread = 0.0;
  double sd = 0.0;
  double mean = 0.0;
  ConfidenceInterval percentile;
  double shift = 0.0;
};

struct FitParametric {
  int resamples = 0;
  int dropped = 0;
  std::uint64_t seed = 0;
  double hurst = 0.0;
  double sd = 0.0;
  double mean = 0.0;
  ConfidenceInterval percentile;
  ConfidenceInterval basic;
  std::string method;
};

struct FitBend {
  double lowerSlope = 0.0;
  double upperSlope = 0.0;
  double value = 0.0;
  double z = 0.0;
  double threshold = 0.0;
};

struct FitLineCheck {
  std::string statistic;
  double pValue = 0.0;
  double level = 0.0;
  bool warns = false;
  int resamples = 0;
  double curvatureP = 0.0;
  double localSlopeMax = 0.0;
  double localSlopeP = 0.0;
  double smoothT2 = 0.0;
  double smoothP = 0.0;
  std::vector<int> departsAt;
  std::vector<double> departures;
  double hurst = 0.0;
};

struct FitCrossover {
  double lag = 0.0;
  std::optional<ConfidenceInterval> ci;
  FitLagRange otherLags;
  double otherSlope = 0.0;
  ConfidenceInterval otherSlopeCi;
  bool otherIsLine = false;
};

struct FitScalingSearch {
  FitLagRange lags;
  bool wholeRangeIsLine = false;
  bool shortOfDecade = false;
  int rangesChecked = 0;
  int searchedTo = 0;
  bool rangeIsLower = false;
};

struct FitGls {
  int lags = 0;
  double slope = 0.0;
  double seModel = 0.0;
};

struct FitInversion {
  int replicatesPerExponent = 0;
  int simulated = 0;
  std::vector<double> exponents;
  std::vector<double> below;
  bool clippedLow = false;
  bool clippedHigh = false;
  bool pastLow = false;
  bool pastHigh = false;
  std::uint64_t seed = 0;
  std::string method;
};

struct FitCsvHeader {
  std::string firstLine;
  std::string decided;
};

struct FitTails {
  double alpha = 0.0;
  double upper = 0.0;
  int k = 0;
  bool warns = false;
};

struct FitOrder {
  double q = 0.0;
  double zeta = 0.0;
  std::optional<ConfidenceInterval> zetaCi;
  double h = 0.0;
  bool momentMayBeInfinite = false;
  bool fitted = false;
  double ess = 0.0;
  std::optional<ConfidenceInterval> essCi;
  double intercept = 0.0;
  std::vector<double> lnS;
};

struct FitIntermittency {
  double lambda2 = 0.0;
  std::optional<ConfidenceInterval> lambda2Ci;
  double logNormalH = 0.0;
  FitLagRange lags;
  double integralScale = 0.0;
};

struct FitNull {
  std::string name;
  double pValue = 0.0;
  int resamples = 0;
};

struct FitMultifractalTest {
  double pValue = 0.0;
  double hurst = 0.0;
  int resamplesFbm = 0;
  int resamplesMrw = 0;
  bool heavyTails = false;
  double tailIndex = 0.0;
  int tailK = 0;
  std::vector<FitNull> nulls;
  std::optional<std::string> held;
  bool claimed = false;
};

struct FitMagnitudes {
  double lambda2 = 0.0;
  std::optional<ConfidenceInterval> lambda2Ci;
  double c1 = 0.0;
  std::optional<ConfidenceInterval> c1Ci;
  double c2 = 0.0;
  double c3 = 0.0;
  std::optional<ConfidenceInterval> c3Ci;
  double integralScale = 0.0;
  std::optional<ConfidenceInterval> integralScaleCi;
  double memoryTime = 0.0;
  bool shortMemory = false;
  FitLagRange taus;
};

struct FitWarning {
  std::string kind;
  std::string measure;
  double value = 0.0;
  double threshold = 0.0;
  std::string message;
};

struct FitSignedOrder {
  double q = 0.0;
  int sign = 0;
  double zeta = 0.0;
  double share = 0.0;
  double asymmetry = 0.0;
  int lags = 0;
  double pValue = 0.0;
};

struct FitNoiseCheck {
  double statistic = 0.0;
  double pValue = 0.0;
  double level = 0.0;
  double noiseHurst = 0.0;
  double lowerSlope = 0.0;
  double upperSlope = 0.0;
  bool warns = false;
  int resamples = 0;
};

struct FitMeasurementNoise {
  int lags = 0;
  double floorShare = 0.0;
  double slope = 0.0;
  double hurst = 0.0;
  double pValue = 0.0;
  double level = 0.0;
  bool warns = false;
  int resamples = 0;
  std::optional<ConfidenceInterval> hurstCi;
  std::optional<std::array<bool, 2>> hurstCiClipped;
  int replicatesPerExponent = 0;
  int simulated = 0;
};

struct FitVolatility {
  int order = 0;
  int lags = 0;
  double statistic = 0.0;
  double pValue = 0.0;
  double level = 0.0;
  bool warns = false;
  int resamples = 0;
  double sd = 0.0;
  double modelSd = 0.0;
  double factor = 0.0;
};

struct FitCycle {
  double statistic = 0.0;
  double pValue = 0.0;
  double level = 0.0;
  bool warns = false;
  std::optional<FitLagRange> falls;
  double period = 0.0;
  int resamples = 0;
};

struct FitSpikes {
  double scale = 0.0;
  int count = 0;
  double largest = 0.0;
  std::vector<int> at;
  double threshold = 0.0;
  bool warns = false;
};

struct FitResult {
  std::string table;
  FitLagRange lags;
  int lagsFitted = 0;
  std::vector<int> leftOut;
  std::optional<std::int64_t> points;
  std::string weights;
  double slope = 0.0;
  std::optional<double> slopeSe;
  std::optional<ConfidenceInterval> slopeCi;
  double r2 = 0.0;
  double hurst = 0.0;
  std::optional<ConfidenceInterval> hurstCi;
  std::string interval;
  double olsSe = 0.0;
  ConfidenceInterval olsCi;
  double tQuantile = 0.0;
  std::optional<FitBlockBootstrap> bootstrap;
  std::optional<std::string> intervalModel;
  bool defaultLags = false;
  std::optional<FitParametric> parametric;
  FitBend bend;
  std::vector<double> localSlopes;
  std::vector<double> curve;
  std::vector<double> curveSlopes;
  std::optional<FitLineCheck> lineCheck;
  std::optional<FitLagRange> scalingRange;
  std::optional<FitCrossover> crossover;
  std::optional<FitScalingSearch> scalingSearch;
  std::string estimator;
  double olsSlope = 0.0;
  double olsIntercept = 0.0;
  std::optional<FitGls> gls;
  std::optional<FitInversion> inversion;
  std::optional<std::array<bool, 2>> hurstCiClipped;
  std::optional<FitCsvHeader> csvHeader;
  std::optional<int> csvGaps;
  std::optional<FitTails> tails;
  std::vector<FitOrder> orders;
  std::optional<FitIntermittency> intermittency;
  std::optional<FitMultifractalTest> multifractal;
  std::optional<FitMagnitudes> magnitudes;
  std::vector<FitWarning> warnings;
  std::vector<FitSignedOrder> signedOrders;
  bool profile = false;
  std::optional<FitNoiseCheck> noise;
  std::optional<FitMeasurementNoise> measurementNoise;
  std::optional<FitVolatility> volatility;
  std::optional<FitCycle> cycle;
  std::optional<FitSpikes> spikes;
  std::optional<std::string> intervalWithheld;

  // Not fields of the schema: the fit range's ends as version 1.0 gave
  // them (lags.first and lags.last), and the JSON text of all the fields,
  // what `lagfit --json` writes for this table (one object and a line feed).
  int firstLag = 0;
  int lastLag = 0;
  std::string json;
  // lagfit's text report of this table, what `lagfit` without --json
  // writes for it.
  std::string text;
};

// Fits the sums (lag k at index k - 1, as addLagSums forms them; the table
// ends before the first zero sum, and a nonzero sum past lag 1000 is
// refused). Throws FitError as described above.
FitResult fitLagSums(std::span<const float> sums, const FitOptions& options = {});

// ---------------------------------------------------------------- the schema

// What the JSON text holds for a field that holds nothing.
enum class WhenEmpty {
  kNull,      // an empty optional is null; a list is written as it is, [] when empty
  kNullList,  // an empty list is null
  kLeftOut,   // an empty optional leaves the key out
};

// One field of a result struct: the member that holds it and what it means.
template <class Struct, class Member>
struct ResultField {
  Member Struct::*member;
  const char* name;     // the member's name, "otherSlopeCi"
  const char* renamed;  // the key where it is not the name in snake case ("n_lags"), else null
  const char* unit;     // "" for a pure number, a count, a flag or a text
  const char* meaning;  // one line
  WhenEmpty whenEmpty = WhenEmpty::kNull;

  // The JSON key and the Python attribute: the name in snake case
  // ("other_slope_ci") unless the field is renamed.
  std::string key() const {
    if (renamed != nullptr) return renamed;
    std::string out;
    for (const char* c = name; *c != '\0'; ++c) {
      if (*c >= 'A' && *c <= 'Z') {
        out += '_';
        out += static_cast<char>(*c - 'A' + 'a');
      } else {
        out += *c;
      }
    }
    return out;
  }
};

// The field list of each result struct: `python`, the name of its Python
// class ("" for a pair that Python holds as a plain tuple); `about`, what it
// is; `asList`, written in JSON as the list of its fields' values (an
// interval [low, high], a lag range [first, last]) rather than an object;
// and `fields`, in the order the JSON text gives them.
template <class T>
struct ResultFields;

template <class T>
concept ResultStruct = requires {
  ResultFields<T>::fields;
};

// Calls f(field) for each field of T in order.
template <ResultStruct T, class F>
void forEachField(F&& f) {
  std::apply([&f](const auto&... field) { (f(field), ...); }, ResultFields<T>::fields);
}

// One field a line:
// clang-format off
#define LAGSF_FIELD(member, ...)                 \
  ResultField<Self, decltype(Self::member)> {    \
    &Self::member, #member, nullptr, __VA_ARGS__ \
  }
#define LAGSF_RENAMED_FIELD(member, key, ...) \
  ResultField<Self, decltype(Self::member)> { \
    &Self::member, #member, key, __VA_ARGS__  \
  }

template <>
struct ResultFields<ConfidenceInterval> {
  using Self = ConfidenceInterval;
  static constexpr const char* python = "Interval";
  static constexpr const char* about = "A 95 % interval: low, high = result.hurst_ci.";
  static constexpr bool asList = true;
  static constexpr auto fields = std::make_tuple(LAGSF_FIELD(low, "", "the lower end"),
                                                 LAGSF_FIELD(high, "", "the upper end"));
};

template <>
struct ResultFields<FitLagRange> {
  using Self = FitLagRange;
  static constexpr const char* python = "";
  static constexpr const char* about = "A range of lags, (first, last).";
  static constexpr bool asList = true;
  static constexpr auto fields = std::make_tuple(LAGSF_FIELD(first, "lags", "the first lag"),
                                                 LAGSF_FIELD(last, "lags", "the last lag"));
};

template <>
struct ResultFields<FitBlockBootstrap> {
  using Self = FitBlockBootstrap;
  static constexpr const char* python = "BlockBootstrap";
  static constexpr const char* about =
      "The moving-block bootstrap of the series behind the interval.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(resamples, "series", "the resamples fitted"),
      LAGSF_FIELD(dropped, "series", "resamples with fewer than 3 finite sums in the range"),
      LAGSF_FIELD(block, "increments", "the block length"),
      LAGSF_FIELD(seed, "", "the seed given"),
      LAGSF_FIELD(spread, "", "root-mean-square deviation of the resampled slopes from the slope"),
      LAGSF_FIELD(sd, "", "standard deviation of the resampled slopes: the interval's scale"),
      LAGSF_FIELD(mean, "", "mean of the resampled slopes"),
      LAGSF_FIELD(percentile, "", "the 2.5 % and 97.5 % points of the resampled slopes"),
      LAGSF_FIELD(shift, "", "mean minus the slope: the method's own shift, not counted"));
};

template <>
struct ResultFields<FitParametric> {
  using Self = FitParametric;
  static constexpr const char* python = "ParametricBootstrap";
  static constexpr const char* about =
      "The parametric bootstrap under fractional Brownian motion (made whenever N is known).";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(resamples, "series", "the resamples fitted"),
      LAGSF_FIELD(dropped, "series", "resamples with fewer than 3 usable lags"),
      LAGSF_FIELD(seed, "", "the seed given"),
      LAGSF_FIELD(hurst, "", "the exponent H simulated"),
      LAGSF_FIELD(sd, "", "standard deviation of the resampled slopes"),
      LAGSF_FIELD(mean, "", "mean of the resampled slopes"),
      LAGSF_FIELD(percentile, "", "the 2.5 % and 97.5 % points of the resampled slopes"),
      LAGSF_FIELD(basic, "", "the basic bootstrap interval of the slope"),
      LAGSF_FIELD(method, "",
                  "\"simulation\", \"normal-theory\" when the resamples come from the normal "
                  "limit of the mean squares, or \"sums-law\" when their lag sums are drawn from "
                  "their law"));
};

template <>
struct ResultFields<FitBend> {
  using Self = FitBend;
  static constexpr const char* python = "Bend";
  static constexpr const char* about = "The slopes of the fit range's lower and upper halves.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(lowerSlope, "", "the least-squares slope of the range's lower half"),
      LAGSF_FIELD(upperSlope, "", "the least-squares slope of the range's upper half"),
      LAGSF_FIELD(value, "", "upper slope minus lower slope"),
      LAGSF_FIELD(z, "", "the bend against the parametric resamples' bends (nan without them)"),
      LAGSF_FIELD(threshold, "", "the z a reader should take as a bend"));
};

template <>
struct ResultFields<FitLineCheck> {
  using Self = FitLineCheck;
  static constexpr const char* python = "LineCheck";
  static constexpr const char* about =
      "The lack-of-fit check of the log-log line against the parametric resamples.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(statistic, "", "what was combined into the p-value"),
      LAGSF_FIELD(pValue, "", "the curve's rank among the resamples' curves: small when no line"),
      LAGSF_FIELD(level, "", "the p-value at or below which lagfit warns (no single exponent)"),
      LAGSF_FIELD(warns, "", "the p-value is at or below the level"),
      LAGSF_FIELD(resamples, "series", "the resamples used"),
      LAGSF_FIELD(curvatureP, "", "the p-value of the quadratic curvature"),
      LAGSF_FIELD(localSlopeMax, "", "the largest |z| of the local slopes"),
      LAGSF_FIELD(localSlopeP, "", "its p-value"),
      LAGSF_FIELD(smoothT2, "", "Hotelling's T2 of the smooth departure"),
      LAGSF_FIELD(smoothP, "", "its p-value"),
      LAGSF_FIELD(departsAt, "lags", "where the curve departs most (up to three, largest first)"),
      LAGSF_FIELD(departures, "standard deviations",
                  "per lag fitted, the departure from the line in resample standard deviations"),
      LAGSF_FIELD(hurst, "",
                  "the exponent of the fBm curves checked against: the line's own, or for a long "
                  "series the one in the estimate's interval that fits the curve best"));
};

template <>
struct ResultFields<FitCrossover> {
  using Self = FitCrossover;
  static constexpr const char* python = "Crossover";
  static constexpr const char* about =
      "Where the range found by lags auto meets the range beside it.";
  static constexpr bool asList = false;
  static constexpr auto fields =
      std::make_tuple(LAGSF_FIELD(lag, "lags", "the break of a two-line fit of the log-log curve"),
                      LAGSF_FIELD(ci, "lags", "its 95 % interval (the noise of the curves only)"),
                      LAGSF_FIELD(otherLags, "lags", "the range beside the one fitted"),
                      LAGSF_FIELD(otherSlope, "", "the least-squares slope of the range beside"),
                      LAGSF_FIELD(otherSlopeCi, "", "its 95 % interval"),
                      LAGSF_FIELD(otherIsLine, "",
                                  "the line check accepts the range beside as a line (when it "
                                  "does not, no straight range was found there)"));
};

template <>
struct ResultFields<FitScalingSearch> {
  using Self = FitScalingSearch;
  static constexpr const char* python = "ScalingSearch";
  static constexpr const char* about = "How lags auto searched for the range that scales.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(lags, "lags", "the lags searched, 1 to K"),
      LAGSF_FIELD(wholeRangeIsLine, "", "the line check accepts the whole of them as a line"),
      LAGSF_FIELD(shortOfDecade, "", "the range found spans less than a decade"),
      LAGSF_FIELD(rangesChecked, "ranges", "the ranges the line check was run on"),
      LAGSF_FIELD(searchedTo, "lags",
                  "the last lag searched: below a quarter of a cycle's period when the curve "
                  "dips, else the last of lags"),
      LAGSF_FIELD(rangeIsLower, "",
                  "the range found is the lower of two regimes (a crossover above it)"));
};

template <>
struct ResultFields<FitGls> {
  using Self = FitGls;
  static constexpr const char* python = "GlsEstimate";
  static constexpr const char* about =
      "The default estimate: generalized least squares on the mean squares of the first lags.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(lags, "lags", "K: the mean squares of lags 1 to K are fitted"),
      LAGSF_FIELD(slope, "", "the estimate of the slope, 2H"),
      LAGSF_FIELD(seModel, "", "the model's standard error of the slope at the estimate"));
};

template <>
struct ResultFields<FitInversion> {
  using Self = FitInversion;
  static constexpr const char* python = "TestInversion";
  static constexpr const char* about =
      "The test inversion behind the interval: the H whose simulated estimates hold the slope.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(replicatesPerExponent, "series", "simulated series per exponent"),
      LAGSF_FIELD(simulated, "series", "series simulated in all"),
      LAGSF_FIELD(exponents, "", "the exponents H simulated, increasing"),
      LAGSF_FIELD(below, "", "per exponent, the share of its estimates below the observed one"),
      LAGSF_FIELD(clippedLow, "", "the lower end is the model's edge: H down to 0 fits"),
      LAGSF_FIELD(clippedHigh, "", "the upper end is the model's edge: H up to 1 fits"),
      LAGSF_FIELD(pastLow, "", "the slope is below what fBm of any H gives"),
      LAGSF_FIELD(pastHigh, "", "the slope is above what fBm of any H gives"),
      LAGSF_FIELD(seed, "", "the seed given"),
      LAGSF_FIELD(method, "",
                  "\"simulation\", \"normal-theory\" when the estimate's normal law stands in "
                  "for the series, or \"sums-law\" when the replicates' lag sums are drawn from "
                  "their law"));
};

template <>
struct ResultFields<FitCsvHeader> {
  using Self = FitCsvHeader;
  static constexpr const char* python = "CsvHeader";
  static constexpr const char* about = "What the first line of a CSV column's file was taken as.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(firstLine, "", "\"names\" or \"data\""),
      LAGSF_FIELD(decided, "", "\"auto\" (from its fields) or \"option\" (--header)"));
};

template <>
struct ResultFields<FitTails> {
  using Self = FitTails;
  static constexpr const char* python = "TailCheck";
  static constexpr const char* about =
      "Heavy tails of the series' increments: Hill's estimate of their tail index.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(alpha, "", "the estimate; below 2 the increments have no variance"),
      LAGSF_FIELD(upper, "", "its one-sided upper bound; lagfit warns when it is below 2"),
      LAGSF_FIELD(k, "increments", "the largest increments used"),
      LAGSF_FIELD(warns, "", "the upper bound is below 2"));
};

template <>
struct ResultFields<FitOrder> {
  using Self = FitOrder;
  static constexpr const char* python = "OrderExponent";
  static constexpr const char* about =
      "The exponent of one order asked for: the least-squares slope zeta(q) of ln S_q(k) against "
      "ln k over the fit range, S_q(k) the mean of |x[j+k] - x[j]|^q.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(q, "", "the order"),
      LAGSF_FIELD(zeta, "", "zeta(q), the slope of ln S_q(k) against ln k"),
      LAGSF_FIELD(zetaCi, "",
                  "its 95 % interval from simulated multifractal random walks; none when none "
                  "could be made"),
      LAGSF_FIELD(h, "", "zeta(q) / q"),
      LAGSF_FIELD(momentMayBeInfinite, "",
                  "q reaches the increments' tail index: not a point of the spectrum nor used "
                  "in lambda2's fit"),
      LAGSF_FIELD(fitted, "", "used in the fit of lambda2"),
      LAGSF_FIELD(ess, "",
                  "with ess: the slope of ln S_q(k) against ln S_3(k) over the fit range "
                  "(zeta(q) / zeta(3) where both scale); nan otherwise"),
      LAGSF_FIELD(essCi, "", "its 95 % interval from the same walks; none without ess"),
      LAGSF_FIELD(intercept, "",
                  "that of the least-squares line over the fit range: ln S_q(k) about intercept "
                  "+ zeta ln k"),
      LAGSF_FIELD(lnS, "",
                  "ln S_q(k) for lags 1 to the fit range's last; nan where a lag has fewer than "
                  "10 pairs without a gap"));
};

template <>
struct ResultFields<FitIntermittency> {
  using Self = FitIntermittency;
  static constexpr const char* python = "Intermittency";
  static constexpr const char* about =
      "The curvature of zeta(q) in the log-normal model zeta(q) = (H + lambda2 / 2) q - lambda2 "
      "q^2 / 2, fitted to the orders' exponents.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(lambda2, "",
                  "the intermittency; nan when withheld (fewer than 2 orders with finite "
                  "moments)"),
      LAGSF_RENAMED_FIELD(lambda2Ci, "ci", "", "its 95 % interval"),
      LAGSF_FIELD(logNormalH, "", "the model's H; nan when withheld"),
      LAGSF_FIELD(lags, "lags", "the lags of the exponents' fits (the fit range)"),
      LAGSF_FIELD(integralScale, "steps",
                  "T of the multifractal random walks behind the intervals (integral scale, or "
                  "N)"));
};

template <>
struct ResultFields<FitNull> {
  using Self = FitNull;
  static constexpr const char* python = "NullTest";
  static constexpr const char* about =
      "One null of the test of multifractality: the magnitudes' lambda2 among its surrogates'.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(name, "",
                  "\"fbm\" (fBm at zeta(2) / 2), \"shuffled\" (the increments shuffled: their "
                  "law) or \"fgn-marginal\" (fGn at that H sent through the increments' law: "
                  "their linear correlations with their law)"),
      LAGSF_FIELD(pValue, "", "the share of surrogates at or above the data's, (1 + #) / (R + 1)"),
      LAGSF_FIELD(resamples, "series", "the surrogates that gave a statistic"));
};

template <>
struct ResultFields<FitMultifractalTest> {
  using Self = FitMultifractalTest;
  static constexpr const char* python = "MultifractalTest";
  static constexpr const char* about =
      "The test of multifractality: the magnitudes' lambda2 against fBm, shuffled increments and "
      "fGn sent through the increments' law.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(pValue, "", "small when the series is multifractal; nan when withheld"),
      LAGSF_FIELD(hurst, "", "zeta(2) / 2, the H of the simulated fBm"),
      LAGSF_FIELD(resamplesFbm, "series", "the simulated fBm series that gave an estimate"),
      LAGSF_FIELD(resamplesMrw, "series", "the simulated walks that gave an estimate"),
      LAGSF_FIELD(heavyTails, "", "the intermittency and the test are withheld for heavy tails"),
      LAGSF_FIELD(tailIndex, "", "Hill's estimate of the lag-1 increments' tail index"),
      LAGSF_FIELD(tailK, "increments", "the largest increments it used, its k"),
      LAGSF_FIELD(nulls, "", "each null's p-value; p_value is the largest"),
      LAGSF_FIELD(held, "",
                  "the null with the largest p-value when it is above 0.05 (its curvature is as "
                  "large as the data's); none when every null rejects"),
      LAGSF_FIELD(claimed, "",
                  "multifractal: every null rejects at 0.05 and the magnitudes' correlations do "
                  "not fall off as a short memory's"));
};

template <>
struct ResultFields<FitMagnitudes> {
  using Self = FitMagnitudes;
  static constexpr const char* python = "Magnitudes";
  static constexpr const char* about =
      "The magnitudes ln |x[j+k] - x[j]| and their cumulants (Delour, Muzy and Arneodo): a "
      "cascade's lambda2, c1, c3 and integral scale, which need no moment of high order.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(lambda2, "",
                  "minus the slope of Cov(ln |dx(j)|, ln |dx(j + tau)|) against ln(tau + 1), dx "
                  "the lag-1 increments"),
      LAGSF_RENAMED_FIELD(lambda2Ci, "ci", "", "its 95 % interval from the walks (a belt)"),
      LAGSF_FIELD(c1, "", "the slope of the mean of ln |x[j+k] - x[j]| against ln k"),
      LAGSF_FIELD(c1Ci, "", "its 95 % interval from the walks"),
      LAGSF_FIELD(c2, "", "minus the slope of their variance against ln k"),
      LAGSF_FIELD(c3, "", "the slope of their third cumulant against ln k (0 for a log-normal)"),
      LAGSF_FIELD(c3Ci, "", "its 95 % interval from the walks"),
      LAGSF_FIELD(integralScale, "steps",
                  "T where the covariance's log law ends (the record's length when it does not "
                  "end inside it)"),
      LAGSF_FIELD(integralScaleCi, "steps", "its 95 % interval from the walks"),
      LAGSF_FIELD(memoryTime, "steps", "tau_c of the exponential law fitted beside it"),
      LAGSF_FIELD(shortMemory, "",
                  "the correlations fall off as a short memory's (exponential law, T below N / "
                  "6): volatility clustering, not a cascade"),
      LAGSF_FIELD(taus, "lags", "the lags tau of the covariance"));
};

template <>
struct ResultFields<FitWarning> {
  using Self = FitWarning;
  static constexpr const char* python = "FitWarning";
  static constexpr const char* about =
      "A doubt about the fit (lagfit's warnings), with the number that raised it.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(kind, "",
                  "\"noise\", \"cycle\", \"line\", \"edge\", \"range\", \"measurement-noise\", "
                  "\"volatility\", \"spikes\" or \"tails\"; with orders also \"moment\", "
                  "\"heavy-tails\", \"linearisation\" or \"resamples\""),
      LAGSF_FIELD(measure, "",
                  "what the value is: \"p-value\", \"slope\", \"slope ci high\", \"slope ci "
                  "low\", \"last lag / N\", \"tail index bound\", \"spikes\"; empty for the kinds of "
                  "orders"),
      LAGSF_FIELD(value, "", "the number (nan for the kinds of orders)"),
      LAGSF_FIELD(threshold, "", "the bound it passed (nan for the kinds of orders)"),
      LAGSF_FIELD(message, "", "one sentence for a reader"));
};

template <>
struct ResultFields<FitSignedOrder> {
  using Self = FitSignedOrder;
  static constexpr const char* python = "SignedOrder";
  static constexpr const char* about =
      "The signed mean M_q(k) of an odd whole order over the lags of the fit range: for q = 1 the "
      "mean increment M_1(k), the drift; for q = 3, 5, 7 the mean of (x[j+k] - x[j] - M_1(k))^q, "
      "taken about the drift so that a drift is not read as asymmetry.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(q, "", "the order: 1, 3, 5 or 7"),
      LAGSF_FIELD(sign, "",
                  "+1 or -1, the sign of M_q(k) at most of the lags; 0 when it is 0 at every lag"),
      LAGSF_FIELD(zeta, "",
                  "the slope of ln |M_q(k)| against ln k when every lag has that sign; nan when "
                  "the sign changes"),
      LAGSF_FIELD(share, "", "the share of the lags with that sign"),
      LAGSF_FIELD(asymmetry, "",
                  "the mean over the lags of M_q(k) / A_q(k), A_q the same mean of absolute "
                  "values, from -1 to 1"),
      LAGSF_FIELD(lags, "lags", "the lags summarised"),
      LAGSF_FIELD(pValue, "",
                  "of |asymmetry| among surrogates with random signs (sign is 0 above 0.05)"));
};

template <>
struct ResultFields<FitNoiseCheck> {
  using Self = FitNoiseCheck;
  static constexpr const char* python = "NoiseCheck";
  static constexpr const char* about =
      "Whether the log-log curve saturates as a stationary noise's does (a noise analysed as a "
      "walk), against fBm curves simulated at the fitted exponent.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(statistic, "",
                  "(RSS of the line - RSS of the best noise shape) / their sum, every decade "
                  "weighted alike: larger is more like a noise"),
      LAGSF_FIELD(pValue, "", "its rank among the fBm curves: small when the curve saturates"),
      LAGSF_FIELD(level, "",
                  "the p-value at or below which lagfit warns (when the statistic is above 0)"),
      LAGSF_FIELD(noiseHurst, "",
                  "the H of the fractional Gaussian noise whose mean square fits the curve best"),
      LAGSF_FIELD(lowerSlope, "", "the least-squares slope of the lower half of the lags in ln k"),
      LAGSF_FIELD(upperSlope, "", "the least-squares slope of the upper half"),
      LAGSF_FIELD(warns, "",
                  "the p-value is at or below the level and the noise's shape fits better than "
                  "the line"),
      LAGSF_FIELD(resamples, "series", "the fBm curves it was ranked among"));
};

template <>
struct ResultFields<FitMeasurementNoise> {
  using Self = FitMeasurementNoise;
  static constexpr const char* python = "MeasurementNoise";
  static constexpr const char* about =
      "Whether the default estimate's lags carry a floor of white noise (fBm seen through "
      "measurement noise: M(k) = s k^2H + c), and the H that accounts for it.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(lags, "lags", "K: the mean squares of lags 1 to K are fitted"),
      LAGSF_FIELD(floorShare, "",
                  "c / (s + c), the floor's share of the first mean square in the fit"),
      LAGSF_FIELD(slope, "", "2H of the fit with the floor"),
      LAGSF_FIELD(hurst, "", "H of the fit with the floor: the H that accounts for it"),
      LAGSF_FIELD(pValue, "",
                  "of c = 0: the share's rank among the same fit of fBm curves simulated at the "
                  "fitted exponent"),
      LAGSF_FIELD(level, "", "the p-value at or below which lagfit warns"),
      LAGSF_FIELD(warns, "", "the p-value is at or below the level and the floor above 0"),
      LAGSF_FIELD(resamples, "series", "the fBm curves it was ranked among"),
      LAGSF_FIELD(hurstCi, "",
                  "when it warns, the 95 % interval of H by test inversion under fBm seen through "
                  "white noise of the fitted share; none otherwise"),
      LAGSF_FIELD(hurstCiClipped, "", "whether each end of it is the model's edge"),
      LAGSF_FIELD(replicatesPerExponent, "series", "simulated series per exponent of it"),
      LAGSF_FIELD(simulated, "series", "series simulated for it in all"));
};

template <>
struct ResultFields<FitVolatility> {
  using Self = FitVolatility;
  static constexpr const char* python = "Volatility";
  static constexpr const char* about =
      "Volatility clustering of the increments (Engle's ARCH LM test) and the widening of the "
      "interval that holds under it.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(order, "", "p of the AR(p) whitening of the increments"),
      LAGSF_FIELD(lags, "", "q: the squared residuals regressed on their q previous values"),
      LAGSF_FIELD(statistic, "", "n R2 of that regression"),
      LAGSF_FIELD(pValue, "", "against chi-squared with q degrees of freedom"),
      LAGSF_FIELD(level, "", "the p-value at or below which lagfit warns and widens"),
      LAGSF_FIELD(warns, "", "the p-value is at or below the level"),
      LAGSF_FIELD(resamples, "series", "resamples of the wild bootstrap (0 without the warning)"),
      LAGSF_FIELD(sd, "", "standard deviation of the estimate over its resamples"),
      LAGSF_FIELD(modelSd, "", "the fBm model's at H = 1/2, uncorrelated Gaussian increments"),
      LAGSF_FIELD(factor, "",
                  "sd / model_sd, at least 1: the factor the interval is widened by (1 without the "
                  "warning)"));
};

template <>
struct ResultFields<FitCycle> {
  using Self = FitCycle;
  static constexpr const char* python = "CycleCheck";
  static constexpr const char* about =
      "Whether the log-log curve falls over a stretch of lags, as a cycle's mean square does "
      "(fBm's never falls), against fBm curves simulated at the fitted exponent.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(statistic, "",
                  "the largest fall of a local slope, in standard deviations of the local "
                  "slopes, among the windows where the curve falls; 0 when it nowhere does"),
      LAGSF_FIELD(pValue, "", "its rank among the fBm curves: small when the curve dips"),
      LAGSF_FIELD(level, "", "the p-value at or below which lagfit warns"),
      LAGSF_FIELD(warns, "", "the p-value is at or below the level"),
      LAGSF_FIELD(falls, "lags", "the window where the curve falls most; none when it never falls"),
      LAGSF_FIELD(period, "steps",
                  "when it warns, the period of the cycle that fits the mean squares best "
                  "(their highest near half of it); 0 otherwise"),
      LAGSF_FIELD(resamples, "series", "the fBm curves it was ranked among"));
};

template <>
struct ResultFields<FitSpikes> {
  using Self = FitSpikes;
  static constexpr const char* python = "SpikeCheck";
  static constexpr const char* about =
      "Values that stand out from both neighbours far beyond the bulk of the increments.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(scale, "", "1.4826 times the increments' median absolute deviation"),
      LAGSF_FIELD(count, "values", "values more than threshold scales from both neighbours"),
      LAGSF_FIELD(largest, "", "the largest such departure, in scales (0 without one)"),
      LAGSF_FIELD(at, "", "the first of them, up to 5, counted from 1"),
      LAGSF_FIELD(threshold, "", "the departure, in scales, past which a value is a spike"),
      LAGSF_FIELD(warns, "", "there is at least one"));
};

template <>
struct ResultFields<FitResult> {
  using Self = FitResult;
  static constexpr const char* python = "FitResult";
  static constexpr const char* about =
      "The scaling exponent of a table of lag sums, its interval and its checks, as lagfit "
      "--json gives them.";
  static constexpr bool asList = false;
  static constexpr auto fields = std::make_tuple(
      LAGSF_FIELD(table, "", "the table's name (lagfit gives the file's name)"),
      LAGSF_FIELD(lags, "lags", "the fit range used"),
      LAGSF_RENAMED_FIELD(lagsFitted, "n_lags", "lags", "the lags of the range with a finite sum"),
      LAGSF_FIELD(leftOut, "lags", "the lags of the range left out: an infinite sum"),
      LAGSF_FIELD(points, "values", "N, the series length, when known"),
      LAGSF_FIELD(weights, "", "\"none\" or \"log\""),
      LAGSF_FIELD(slope, "",
                  "with N and no range asked for, the GLS estimate on the mean squares of the "
                  "first lags; otherwise the least-squares slope over the range"),
      LAGSF_FIELD(slopeSe, "", "the interval's standard error of the slope; none without one"),
      LAGSF_FIELD(slopeCi, "", "the 95 % interval of the slope; none without one"),
      LAGSF_FIELD(r2, "", "R2 of the least-squares line over the range"),
      LAGSF_FIELD(hurst, "", "H = slope / 2"),
      LAGSF_FIELD(hurstCi, "", "the 95 % interval of H; none without one"),
      LAGSF_FIELD(interval, "",
                  "how the interval was made: \"test-inversion\", \"test-inversion-widened\" (for "
                  "volatility clustering), \"parametric-bootstrap\", \"block-bootstrap\" or "
                  "\"none\" (N unknown)"),
      LAGSF_FIELD(olsSe, "", "the least-squares standard error of the slope (a diagnostic)"),
      LAGSF_FIELD(olsCi, "", "the least-squares 95 % interval of the slope (a diagnostic)"),
      LAGSF_FIELD(tQuantile, "", "the t quantile of that interval"),
      LAGSF_FIELD(bootstrap, "", "the block bootstrap, with interval block", WhenEmpty::kLeftOut),
      LAGSF_FIELD(intervalModel, "",
                  "what the interval assumes, in one sentence; none without one"),
      LAGSF_FIELD(defaultLags, "", "the range is lagfit's default one"),
      LAGSF_FIELD(parametric, "", "the parametric bootstrap, whenever N is known",
                  WhenEmpty::kLeftOut),
      LAGSF_FIELD(bend, "", "the slopes of the lower and upper halves of the range"),
      LAGSF_FIELD(localSlopes, "", "d ln S / d ln k at each lag of the range; nan where none"),
      LAGSF_FIELD(curve, "",
                  "the ordinate fitted, ln S(k) (ln(S(k) / (N - k)) with N), at lags 1 to the "
                  "table's last: the points drawn; nan for an infinite sum"),
      LAGSF_FIELD(curveSlopes, "",
                  "d ln S / d ln k at each lag of curve (local_slopes is its part over the "
                  "range); nan where none"),
      LAGSF_FIELD(lineCheck, "", "whether the curve is a line; none without N or 19 resamples"),
      LAGSF_FIELD(scalingRange, "lags", "with lags auto, the range found, which is the one fitted"),
      LAGSF_FIELD(crossover, "", "with lags auto, when a second range was found beside it"),
      LAGSF_FIELD(scalingSearch, "", "with lags auto, how the range was searched for"),
      LAGSF_FIELD(estimator, "", "\"gls-mean-squares\" or \"ols\""),
      LAGSF_FIELD(olsSlope, "", "the least-squares slope over the range, the line drawn"),
      LAGSF_FIELD(olsIntercept, "",
                  "its intercept: the line drawn is curve(k) = ols_intercept + ols_slope ln k"),
      LAGSF_FIELD(gls, "", "the default estimate; none otherwise"),
      LAGSF_FIELD(inversion, "", "the test inversion behind the interval; none otherwise"),
      LAGSF_FIELD(hurstCiClipped, "",
                  "whether each end of the interval is the model's edge (set or clipped to it)"),
      LAGSF_FIELD(csvHeader, "", "with a CSV column, what its first line was taken as"),
      LAGSF_FIELD(csvGaps, "values", "with a CSV column, its missing values"),
      LAGSF_FIELD(tails, "", "the increments' tails; none without the series"),
      LAGSF_FIELD(orders, "", "with orders, each order's exponent in the order asked",
                  WhenEmpty::kNullList),
      LAGSF_FIELD(intermittency, "", "with orders, lambda2 and its interval"),
      LAGSF_FIELD(multifractal, "", "with orders, the test of lambda2 = 0"),
      LAGSF_FIELD(magnitudes, "", "with orders, the magnitudes' cumulants"),
      LAGSF_FIELD(warnings, "", "the doubts about the fit, the line check's first"),
      LAGSF_FIELD(signedOrders, "",
                  "with signed, the signed mean of each odd whole order, in the order asked",
                  WhenEmpty::kNullList),
      LAGSF_FIELD(profile, "",
                  "with profile, the cumulative sum of the series less its mean was analysed"),
      LAGSF_FIELD(noise, "",
                  "whether the series looks like a stationary noise; none without the line check "
                  "or with profile"),
      LAGSF_FIELD(measurementNoise, "",
                  "whether the default estimate's lags carry a floor of white noise; none without "
                  "the default estimate"),
      LAGSF_FIELD(volatility, "",
                  "volatility clustering of the increments; none without the default estimate "
                  "and the series"),
      LAGSF_FIELD(cycle, "",
                  "whether the curve dips as a cycle makes it; none without the line check or "
                  "lags auto"),
      LAGSF_FIELD(spikes, "", "spikes in the series; none without the series"),
      LAGSF_FIELD(intervalWithheld, "",
                  "why no interval is given for a series this short; none otherwise"));
};

// clang-format on
#undef LAGSF_FIELD
#undef LAGSF_RENAMED_FIELD

}  // namespace lagsf
