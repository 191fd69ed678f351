// The log-log line of a table: the points of a range of lags, the
// straight-line fit of ln S(k) against ln k over them (ordinary or weighted
// least squares, least_squares.h), the slope's standard error, its Student t
// interval at the level (constants.h) and R², the bend of the curve and its
// local slopes. H = slope / 2.
//
// What is fitted:
//   x = ln k (exact, from the lag)
//   y = ln S(k) as the table holds it, or with the series length N given,
//       ln(S(k) / (N - k)) = ln S(k) - ln(N - k), the mean square difference,
//       since the table's sums have N - k terms and that bends the line.
// Lags whose sum is infinite are left out (and listed).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "statistics/error.h"
#include "statistics/table_reader.h"

namespace lagsf::stats {

enum class Weights {
  kNone,  // every lag counts the same
  kLog,   // lag k weighs ln((k + 1/2) / (k - 1/2)), its share of ln k: every decade counts alike
};

struct FitRequest {
  int firstLag = 1;
  int lastLag = 0;            // 0: the default range (defaultLastLag)
  std::optional<int> points;  // the series length N, when known
  Weights weights = Weights::kNone;
};

// The last lag fitted when none is asked for: lags up to 100, or N / 20 when
// that is smaller (on fractional Brownian motion these beat 1:1000 by 2.5 to
// 4 times in RMSE: the sums of far lags have few independent terms), at
// least 3, and never past the table's last lag. Without N, up to 100.
int defaultLastLag(int tableLastLag, std::optional<int> points);

// The fitted ordinate of lag k: ln S(k), or with the series length N known,
// ln(S(k) / (N - k)) = ln S(k) - ln(N - k), the mean square difference,
// since the table's sums have N - k terms and that bends the line.
double ordinate(double lnSum, int lag, std::optional<int> points);

struct LineFit {
  int n = 0;
  double slope = 0.0;
  double intercept = 0.0;
  double slopeSe = 0.0;    // standard error of the slope
  double tQuantile = 0.0;  // Student t's upper quantile of the level, n - 2 degrees of freedom
  double ciLow = 0.0;      // slope -/+ tQuantile * slopeSe
  double ciHigh = 0.0;
  double r2 = 0.0;
};

// Least squares of y on x with weights w (empty: all 1). The weights are
// relative: scaling them all changes nothing. Needs n >= 3 and x not all
// equal (without spread the slope and everything after it are NaN). With a
// perfect line the standard error is 0 and R² is 1.
LineFit fitLine(std::span<const double> x, std::span<const double> y, std::span<const double> w);

// The upper quantile of the level (kUpperQuantile: 97.5 % at 95 %) of
// Student's t with `dof` degrees of freedom (>= 1).
double studentTQuantile(int dof);

// The weight of lag k under `weights`.
double lagWeight(int lag, Weights weights);

// The points of one table that a request selects.
struct FitPoints {
  int firstLag = 0;
  int lastLag = 0;
  std::vector<int> lags;  // the lags used, increasing
  std::vector<double> x, y, w;
  std::vector<int> leftOut;  // lags in the range whose sum is infinite
};

// Selects and transforms the points; Error when the request does not fit
// the table (it names the option and the value). request.lastLag 0 takes
// the default range.
FitPoints selectPoints(const Table& table, const FitRequest& request);

// The points of a resampled series' sums (sums[k - 1] is lag k, at least
// request.lastLag of them) over the request's resolved range, `length`
// standing for N; lags whose sum is zero or infinite are left out.
FitPoints pointsFromSums(std::span<const float> sums, const FitRequest& request, int length);

// How much the log-log curve bends over the points: the least-squares slope
// of the points in the upper half of the range of ln k minus that of the
// lower half (the middle point belongs to both). 0 for a straight line.
// NaN when either half has fewer than 2 points.
struct Bend {
  double lowerSlope = 0.0;
  double upperSlope = 0.0;
  double value() const { return upperSlope - lowerSlope; }
};
Bend bendOf(std::span<const double> x, std::span<const double> y, std::span<const double> w);

// Local slope d ln S / d ln k at each lag: the least-squares slope over the
// lags within a twentieth of a decade on either side (at least the two
// neighbours). Lags with an infinite sum give no value (NaN), nor do lags
// whose window holds fewer than 2 finite points.
std::vector<double> localSlopes(const Table& table, std::optional<int> points);

}  // namespace lagsf::stats
