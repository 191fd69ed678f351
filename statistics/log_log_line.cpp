// The log-log line of a table: its points, its fit, its bend and its local
// slopes. See log_log_line.h.
#include "statistics/log_log_line.h"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/students_t.hpp>

#include "statistics/constants.h"
#include "statistics/least_squares.h"

namespace lagsf::stats {

// fitLine passes n - 2 here, so the shortest allowed fit, three points, has one degree of freedom
// and a quantile near 12.7 at 97.5 %; intervals from so few lags are very wide.
double studentTQuantile(int dof) {
  boost::math::students_t dist(static_cast<double>(dof));
  return boost::math::quantile(dist, kUpperQuantile);
}

// Residuals carry the same weights as the line, so a common factor in w cancels between rss and
// sxx and leaves slopeSe unchanged.
LineFit fitLine(std::span<const double> x, std::span<const double> y, std::span<const double> w) {
  const std::size_t n = x.size();
  auto weight = [&](std::size_t i) { return w.empty() ? 1.0 : w[i]; };
  const LeastSquaresLine line = leastSquaresLine(x, y, w);
  LineFit fit;
  fit.n = static_cast<int>(n);
  fit.slope = line.slope;
  fit.intercept = line.intercept;
  double rss = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = y[i] - (fit.intercept + fit.slope * x[i]);
    rss += weight(i) * r * r;
  }
  // Slope and intercept use up two points. selectPoints guarantees at least 3, but pointsFromSums
  // does not, so its callers must check the count before fitting.
  const int dof = fit.n - 2;
  fit.slopeSe = std::sqrt(rss / dof / line.sxx);
  fit.tQuantile = studentTQuantile(dof);
  fit.ciLow = fit.slope - fit.tQuantile * fit.slopeSe;
  fit.ciHigh = fit.slope + fit.tQuantile * fit.slopeSe;
  // A flat curve has no variation to explain, so R² is set to 1 rather than dividing by zero.
  fit.r2 = line.syy > 0.0 ? 1.0 - rss / line.syy : 1.0;
  return fit;
}

double lagWeight(int lag, Weights weights) {
  if (weights == Weights::kNone) return 1.0;
  const double k = lag;
  // Lag 1 weighs ln 3, about 1.10, and lag 10 about 0.10. Neighbouring terms telescope, so lags a
  // to b together weigh ln((b + 0.5) / (a - 0.5)). Needs lag >= 1.
  return std::log((k + 0.5) / (k - 0.5));
}

int defaultLastLag(int tableLastLag, std::optional<int> points) {
  int last = 100;
  // Integer division: N = 1000 gives 50, N = 40 gives 2, raised to 3, and N = 10000 stays at 100.
  // The table's end is applied afterwards, so a very short table can still yield fewer than 3.
  if (points) last = std::min(last, std::max(3, *points / 20));
  return std::min(last, tableLastLag);
}

double ordinate(double lnSum, int lag, std::optional<int> points) {
  // Needs N > lag, or the logarithm has no finite value.
  return points ? lnSum - std::log(static_cast<double>(*points - lag)) : lnSum;
}

FitPoints selectPoints(const Table& table, const FitRequest& request) {
  FitPoints points;
  points.firstLag = request.firstLag;
  points.lastLag =
      request.lastLag == 0 ? defaultLastLag(table.lastLag(), request.points) : request.lastLag;
  const std::string range = std::to_string(points.firstLag) + ":" + std::to_string(points.lastLag);
  if (points.lastLag > table.lastLag()) {
    throw Error(Message::option("--lags", OptionValue::range(points.firstLag, points.lastLag)) +
                ": " + table.name + " ends at lag " + std::to_string(table.lastLag()));
  }
  // Tested against the whole table, not just the fitted range: a sum at lag k needs at least k + 1
  // values, so N = 100 is refused for a table ending at lag 100 even when fitting 1:10. This also
  // keeps N - k positive in ordinate.
  if (request.points && *request.points <= table.lastLag()) {
    throw Error(Message::option("--points", OptionValue::number(*request.points)) + ": " +
                table.name + " has a sum for lag " + std::to_string(table.lastLag()) +
                ", so its series has more points than that");
  }
  for (int lag = points.firstLag; lag <= points.lastLag; ++lag) {
    const TableLine& line = table.lines[lag - 1];
    if (line.infinite) {
      points.leftOut.push_back(lag);
      continue;
    }
    points.lags.push_back(lag);
    points.x.push_back(std::log(static_cast<double>(lag)));
    points.y.push_back(ordinate(line.lnSum, lag, request.points));
    points.w.push_back(lagWeight(lag, request.weights));
  }
  // Counted after infinite sums are dropped, so a range of 4 lags with 2 infinite fails here.
  if (points.lags.size() < 3) {
    throw Error(table.name + ": lags " + range + " leave " + std::to_string(points.lags.size()) +
                " lag" + (points.lags.size() == 1 ? "" : "s") +
                " with a finite sum; a fit with an error estimate needs at least 3");
  }
  return points;
}

// Unlike selectPoints, this neither resolves lastLag 0 (the loop would be empty) nor throws when
// few points remain. Dropped lags shorten the result, so compare its lags with the data's before
// pairing curves.
FitPoints pointsFromSums(std::span<const float> sums, const FitRequest& request, int length) {
  FitPoints points;
  points.firstLag = request.firstLag;
  points.lastLag = request.lastLag;
  // N enters only if the data's request had it, so both curves use the same form of ordinate.
  const std::optional<int> n = request.points ? std::optional<int>(length) : std::nullopt;
  for (int lag = request.firstLag; lag <= request.lastLag; ++lag) {
    const float sum = sums[lag - 1];
    // Written as a negation so that NaN is left out too, along with zero and negative sums.
    if (!(sum > 0.0f) || std::isinf(sum)) {
      points.leftOut.push_back(lag);
      continue;
    }
    // ln S(k) as a table of these sums would hold it, rounded once to single
    // precision (the table's points are its fields). At 10^7 values the
    // curve's wiggles from lag to lag are near that rounding, so a resample
    // must carry it as the data's table does.
    points.lags.push_back(lag);
    points.x.push_back(std::log(static_cast<double>(lag)));
    // Only ln S(k) is rounded to float; ln(N - k) is subtracted afterwards in double, as for the
    // table's points.
    points.y.push_back(ordinate(static_cast<float>(std::log(static_cast<double>(sum))), lag, n));
    points.w.push_back(lagWeight(lag, request.weights));
  }
  return points;
}

namespace {

// Weighted least-squares slope of the points with lo <= x <= hi; NaN with
// fewer than 2 of them.
double slopeWithin(std::span<const double> x, std::span<const double> y, std::span<const double> w,
                   double lo, double hi) {
  std::vector<double> xs, ys, ws;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Both ends are inclusive, which is what puts a point lying exactly at the middle into both
    // halves of bendOf.
    if (x[i] < lo || x[i] > hi) continue;
    xs.push_back(x[i]);
    ys.push_back(y[i]);
    if (!w.empty()) ws.push_back(w[i]);
  }
  return leastSquaresLine(xs, ys, ws).slope;
}

}  // namespace

Bend bendOf(std::span<const double> x, std::span<const double> y, std::span<const double> w) {
  Bend bend;
  if (x.empty()) return {NAN, NAN};
  // The middle is taken in ln k, so lags 1 to 100 split near lag 10, not 50. Taking front and back
  // as the ends relies on x being increasing.
  const double middle = (x.front() + x.back()) / 2;
  bend.lowerSlope = slopeWithin(x, y, w, x.front(), middle);
  bend.upperSlope = slopeWithin(x, y, w, middle, x.back());
  return bend;
}

std::vector<double> localSlopes(const Table& table, std::optional<int> points) {
  const int last = table.lastLag();
  const double halfWidth = std::log(10.0) / 20.0;
  std::vector<double> slopes(last, NAN);
  for (int k = 1; k <= last; ++k) {
    if (table.lines[k - 1].infinite) continue;
    const double lk = std::log(static_cast<double>(k));
    // The window is computed in lags, then widened to reach both neighbours and clipped to the
    // table. For k = 100 it is 90 to 112; for k = 5 the width alone holds only lag 5, so it
    // becomes 4 to 6. At the table's ends it is one-sided.
    int lo = std::max(1, std::min(k - 1, static_cast<int>(std::ceil(k * std::exp(-halfWidth)))));
    int hi = std::min(last, std::max(k + 1, static_cast<int>(std::floor(k * std::exp(halfWidth)))));
    std::vector<double> x, y;
    for (int j = lo; j <= hi; ++j) {
      const TableLine& line = table.lines[j - 1];
      if (line.infinite) continue;
      // Direct neighbours stay even when outside the width: lag 4 is 0.22 from lag 5 in ln k,
      // against a half-width of 0.115.
      if (std::fabs(std::log(static_cast<double>(j)) - lk) > halfWidth && std::abs(j - k) > 1) {
        continue;
      }
      x.push_back(std::log(static_cast<double>(j)));
      y.push_back(ordinate(line.lnSum, j, points));
    }
    // Two points give their chord; three or more their least-squares slope.
    if (x.size() >= 2) slopes[k - 1] = leastSquaresLine(x, y).slope;
  }
  return slopes;
}

}  // namespace lagsf::stats
