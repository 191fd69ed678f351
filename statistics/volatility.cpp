// Volatility clustering: its test and the spread of the default estimate
// under it. See volatility.h.
#include "statistics/volatility.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/math/distributions/chi_squared.hpp>

#include "statistics/cholesky.h"
#include "statistics/fgn.h"
#include "statistics/increments.h"
#include "statistics/matrix.h"
#include "statistics/resample_sums.h"
#include "statistics/worker_threads.h"

namespace lagsf::stats {
namespace {

// The AR(p) coefficients of the Yule-Walker equations of autocovariances
// g[0..p], by Levinson and Durbin's recursion.
std::vector<double> yuleWalker(const std::vector<double>& g, int p) {
  // Coefficients start at 0, so those of orders not reached stay 0 if the recursion stops early.
  std::vector<double> phi(static_cast<std::size_t>(p), 0.0), previous;
  double error = g[0];
  // The error is the prediction variance left at the current order, and it divides the next step,
  // so the loop ends once it is used up.
  for (int m = 0; m < p && error > 0; ++m) {
    double k = g[m + 1];
    for (int j = 0; j < m; ++j)
      k -= phi[j] * g[m - j];
    k /= error;
    // Each update needs the old value of two coefficients, so the loop below must read from a
    // copy.
    previous = phi;
    phi[m] = k;
    for (int j = 0; j < m; ++j)
      phi[j] = previous[j] - k * previous[m - 1 - j];
    // For g = 1, 0.5, 0.25 the first step gives phi = 0.5 and error 0.75; the second finds k =
    // 0.25 - 0.5 * 0.5 = 0, so phi stays 0.5, 0.
    error *= 1 - k * k;
  }
  return phi;
}

double standardDeviation(const std::vector<double>& v) {
  double mean = 0;
  for (double e : v)
    mean += e;
  mean /= static_cast<double>(v.size());
  double s = 0;
  for (double e : v)
    s += (e - mean) * (e - mean);
  return std::sqrt(s / static_cast<double>(v.size() - 1));
}

}  // namespace

// Whitens the increments with an AR(p) fit, then regresses each squared residual on the q before
// it. If large moves follow large moves, the regression explains part of the squares, and the used
// count times R^2 is judged against a chi-squared law with q degrees of freedom.
VolatilityTest testVolatility(std::span<const double> increments) {
  VolatilityTest out;
  const int p = out.order, q = out.lags;
  const std::size_t n = increments.size();
  if (n < 100) throw std::invalid_argument("testVolatility: needs at least 100 increments");
  double mean = 0;
  for (double d : increments) {
    if (!std::isfinite(d))
      throw std::invalid_argument("testVolatility: an increment is not finite");
    mean += d;
  }
  mean /= static_cast<double>(n);
  std::vector<double> d(n);
  for (std::size_t i = 0; i < n; ++i)
    d[i] = increments[i] - mean;
  std::vector<double> g(static_cast<std::size_t>(p + 1), 0.0);
  for (int lag = 0; lag <= p; ++lag) {
    for (std::size_t i = static_cast<std::size_t>(lag); i < n; ++i)
      g[lag] += d[i] * d[i - lag];
    // Dividing by n at every lag, not by n - lag, keeps the autocovariances positive semidefinite,
    // which the recursion relies on to keep its error from going negative.
    g[lag] /= static_cast<double>(n);
  }
  if (!(g[0] > 0)) return out;  // increments all equal: nothing varies
  const std::vector<double> phi = yuleWalker(g, p);
  // The squared residuals of the whitening.
  std::vector<double> y;
  y.reserve(n);
  // The first p increments lack a full past, so y[0] belongs to t = p and y holds n - p values.
  for (std::size_t t = static_cast<std::size_t>(p); t < n; ++t) {
    double e = d[t];
    for (int j = 0; j < p; ++j)
      e -= phi[j] * d[t - 1 - j];
    y.push_back(e * e);
  }
  // y_t on 1, y_{t-1}, ..., y_{t-q}: normal equations.
  const std::size_t columns = static_cast<std::size_t>(q) + 1;
  Matrix xx(columns, columns);
  std::vector<double> xy(columns, 0.0), row(columns);
  double sy = 0, syy = 0;
  std::size_t used = 0;
  for (std::size_t t = static_cast<std::size_t>(q); t < y.size(); ++t) {
    row[0] = 1.0;
    for (int j = 1; j <= q; ++j)
      row[j] = y[t - j];
    for (std::size_t a = 0; a < columns; ++a) {
      xy[a] += row[a] * y[t];
      for (std::size_t b = 0; b <= a; ++b)
        xx(a, b) += row[a] * row[b];
    }
    sy += y[t];
    syy += y[t] * y[t];
    ++used;
  }
  for (std::size_t a = 0; a < columns; ++a)
    for (std::size_t b = a + 1; b < columns; ++b)
      xx(a, b) = xx(b, a);
  const double total = syy - sy * sy / static_cast<double>(used);
  const Cholesky factor(xx);
  out.used = static_cast<int>(used);
  // A singular system, or squares that do not vary, leaves the statistic and p-value at their
  // defaults, with only the used count set.
  if (!factor.usable() || !(total > 0)) return out;
  std::vector<double> beta = xy;
  factor.solve(beta);
  double explained = 0;  // beta' X'y - n ybar^2: the regression's sum of squares about the mean
  for (std::size_t a = 0; a < columns; ++a)
    explained += beta[a] * xy[a];
  explained -= sy * sy / static_cast<double>(used);
  // Rounding can push the ratio slightly outside 0 to 1, which would give a negative statistic or
  // one above the used count.
  const double r2 = std::clamp(explained / total, 0.0, 1.0);
  out.statistic = static_cast<double>(used) * r2;
  const boost::math::chi_squared law(q);
  // The complement computes the upper tail directly; 1 - cdf would lose the digits of a very small
  // p-value.
  out.pValue = boost::math::cdf(boost::math::complement(law, out.statistic));
  return out;
}

// Rebuilds the walk many times with a random sign on each increment. The sizes keep their order,
// so the clustering survives while correlation between steps is removed; the scatter of the
// refitted slopes is then compared with the model's at H = 0.5.
VolatilitySpread volatilitySpread(exponent::MeanSquareGls& gls, std::span<const float> series,
                                  int resamples, std::uint64_t seed, int threads,
                                  const std::function<void(int, int)>& progress) {
  const int points = gls.points(), lags = gls.lags();
  if (static_cast<int>(series.size()) != points || resamples < 2)
    throw std::invalid_argument("volatilitySpread: the series must have N values, and 2 resamples");
  const std::vector<double> steps = presentIncrements(series);
  std::vector<double> onSeries(static_cast<std::size_t>(resamples));
  const int used = std::clamp(threads, 1, resamples);
  std::atomic<int> done = 0;
  runOnThreads(used, [&](int t, const std::atomic<bool>& stop) {
    std::vector<double> x(static_cast<std::size_t>(points));
    std::vector<float> sums;
    std::vector<double> m(static_cast<std::size_t>(lags));
    const auto estimate = [&](const std::vector<double>& d, std::mt19937_64 signs) {
      double value = 0.0;
      x[0] = 0.0;
      std::uint64_t bits = 0;
      for (std::size_t i = 0; i < d.size(); ++i) {
        // One draw supplies the signs of 64 increments, one bit each, so a new word is taken at
        // every multiple of 64.
        if (i % 64 == 0) bits = signs();
        value += ((bits >> (i % 64)) & 1) != 0 ? d[i] : -d[i];
        x[i + 1] = value;
      }
      fitRangeLagSums(std::span<const double>(x), lags, sums);
      for (int k = 1; k <= lags; ++k)
        m[k - 1] = static_cast<double>(sums[k - 1]) / (points - k);
      return gls.fit(m);
    };
    // Threads take interleaved resamples: of 8 on 3 threads, thread 1 does 1, 4 and 7. Each writes
    // only its own slots of onSeries, so no lock is needed.
    for (int r = t; r < resamples && !stop; r += used) {
      // The seed depends on the resample's number and not on the thread, so the signs are the same
      // for any thread count.
      onSeries[r] = estimate(steps, std::mt19937_64(pairSeed(seed, static_cast<std::uint64_t>(r))));
      const int now = ++done;
      // Only thread 0 reports, so the callback is not entered by two threads at once; it may miss
      // the last count, hence the final call after the loop.
      if (t == 0 && progress) progress(now, resamples);
    }
  });
  if (progress) progress(resamples, resamples);
  VolatilitySpread out;
  out.resamples = resamples;
  out.sd = standardDeviation(onSeries);
  out.modelSd = std::sqrt(gls.slopeVariance(0.5));
  // With the Monte Carlo error of that sd allowed for: one standard error
  // of a standard deviation from R draws, 1 / sqrt(2 (R - 1)) of it (5 % at
  // R = 200); without it the interval covered 91 to 93 % on GARCH walks.
  const double allowance = 1.0 + 1.0 / std::sqrt(2.0 * (resamples - 1));
  // The floor of 1 means the interval is never narrowed. With 200 resamples the allowance is about
  // 1.05, so an sd of 0.06 against a model sd of 0.05 gives about 1.26.
  out.factor = out.modelSd > 0 ? std::max(1.0, allowance * out.sd / out.modelSd) : 1.0;
  return out;
}

// Stretches each side of the interval by the factor separately, so an asymmetric interval stays
// so: 0.5 to 0.8 about 0.6 with factor 1.5 becomes 0.45 to 0.9.
void widenInterval(VolatilityCheck& check, double hurst, double low, double high) {
  const double f = check.spread.factor;
  // An estimate outside its interval would make one distance negative and move that end inwards.
  // The clamp needs low <= high.
  const double h = std::clamp(hurst, low, high);
  check.low = h - f * (h - low);
  check.high = h + f * (high - h);
  // An end that lands exactly on 0 or 1 counts as clipped too.
  check.clippedLow = check.low <= 0.0;
  check.clippedHigh = check.high >= 1.0;
  check.low = std::max(check.low, 0.0);
  check.high = std::min(check.high, 1.0);
}

}  // namespace lagsf::stats
