// The straight-line fit of ln S(k) against ln k over a range of lags:
// ordinary (or weighted) least squares, the slope's standard error, its 95 %
// Student t interval and R². H = slope / 2.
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
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/lagfit/table.h"

namespace lagsf::lagfit {

enum class Weights {
  kNone,  // every lag counts the same
  kLog,   // lag k weighs ln((k + 1/2) / (k - 1/2)), its share of ln k: every decade counts alike
};

struct FitRequest {
  int firstLag = 1;
  int lastLag = 0;            // 0: the table's last lag
  std::optional<int> points;  // the series length N, when known
  Weights weights = Weights::kNone;
};

// A request that does not fit the table (a range past its end, N too small,
// fewer than 3 lags left). what() is the whole message.
class FitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LineFit {
  int n = 0;
  double slope = 0.0;
  double intercept = 0.0;
  double slopeSe = 0.0;    // standard error of the slope
  double tQuantile = 0.0;  // Student t, 97.5 %, n - 2 degrees of freedom
  double ciLow = 0.0;      // slope -/+ tQuantile * slopeSe
  double ciHigh = 0.0;
  double r2 = 0.0;
};

// Least squares of y on x with weights w (empty: all 1). The weights are
// relative: scaling them all changes nothing. Needs n >= 3 and x not all
// equal. With a perfect line the standard error is 0 and R² is 1.
LineFit fitLine(std::span<const double> x, std::span<const double> y, std::span<const double> w);

// The 97.5 % quantile of Student's t with `dof` degrees of freedom (>= 1).
double studentT975(int dof);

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

// Selects and transforms the points; FitError when the request does not fit
// the table (it names the option and the value).
FitPoints selectPoints(const Table& table, const FitRequest& request);

// Local slope d ln S / d ln k at each lag: the least-squares slope over the
// lags within a twentieth of a decade on either side (at least the two
// neighbours). Lags with an infinite sum give no value (NaN), nor do lags
// whose window holds fewer than 2 finite points.
std::vector<double> localSlopes(const Table& table, std::optional<int> points);

}  // namespace lagsf::lagfit
