// The numbers several parts of the statistics share, each written once: the
// level of every interval and the two quantiles that bound it, the largest
// order of the structure functions, and the fewest resamples a rank test can
// use. The option table's help, lagfit's command line and the checks read
// them here.
#pragma once

#include <cmath>
#include <string>

namespace lagsf::stats {

// The level of every interval the statistics give (the default of
// exponent::InversionOptions::level too), in per cent and as a share.
inline constexpr int kLevelPercent = 95;
inline constexpr double kLevel = kLevelPercent / 100.0;

// The quantiles that bound a two-sided interval at the level: the share
// (1 - level) / 2 left out on either side, 0.025 and 0.975 at 95 %. Formed
// from the whole per cent, so that each is the double nearest its decimal
// (1 - 0.95 is not 0.05 in binary arithmetic).
inline constexpr double kLowerQuantile = (100 - kLevelPercent) / 200.0;
inline constexpr double kUpperQuantile = (100 + kLevelPercent) / 200.0;

// "95 %" for a text that names the level.
inline std::string levelText() {
  return std::to_string(kLevelPercent) + " %";
}

// The largest order of the structure functions: orders lie in [0.01, 8]. A
// sample moment of a higher order is ruled by its few largest terms (the
// orders' linearisation warning says so from sqrt(2 / lambda2) on), and the
// whole orders up to it come from the structure functions' one pass by
// multiplication (kFastOrders).
inline constexpr int kLargestOrder = 8;

// The least order, and the least distance between two orders. The moment of
// an order q below it is 1 + q E ln|x[j+k] - x[j]| to within the rounding of
// the sums (|d|^q is exp(q ln |d|)), so its exponent carries no scaling
// information: orders of 1e-10 and 2e-10 gave an intermittency of 3.8e17.
// And the intermittency is the curvature of zeta(q), which orders closer
// than this cannot measure: the log-normal fit of orders 1 and 1.000001 is
// singular to its precision.
inline constexpr double kLeastOrder = 0.01;

// The two rules of kLeastOrder, with room for the rounding of decimals to
// binary: 0.1 and 0.11 are 0.0099999999999999950 apart as doubles, and
// 0.01 as a float is 0.0099999998.
inline bool belowLeastOrder(double q) {
  return q < kLeastOrder * (1 - 1e-5);
}
inline bool ordersTooClose(double a, double b) {
  return std::fabs(a - b) < kLeastOrder * (1 - 1e-5);
}

// The fewest resamples a rank test ranks the data among: with R of them the
// least p-value it can give is 1 / (R + 1), which reaches 0.05 from 19 on.
inline constexpr int kLeastResamples = 19;

// The longest series lagsf itself takes. Up to it a series' lag sums are
// lagsf's own: its values kept to single precision, each sum stored to
// single precision after every term, so a fit on a CSV column is bit for bit
// the fit on lagsf's table of the same values. Beyond it those roundings
// bias the sums: a single-precision sum of 10^7 terms has a last place as
// large as its terms and loses 1.5 % of itself, unevenly from lag to lag,
// which moved the GLS slope of exact fBm (H 0.8) by 0.03, sixty times its
// spread; kept to single precision, values near 10^6 lose the detail of
// their smallest steps. So a longer series is kept and summed in double
// precision (resample_sums.h), its sums rounded once, to single precision,
// for the table line.
inline constexpr int kProgramPoints = 50000;

}  // namespace lagsf::stats
