// The noise check. See noise_check.h.
#include "statistics/noise_check.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "statistics/constants.h"
#include "statistics/fgn.h"
#include "statistics/least_squares.h"
#include "statistics/log_log_line.h"

namespace lagsf::stats {
namespace {

[[noreturn]] void fail(const std::string& message) {
  throw std::invalid_argument(message);
}

// The noise shapes' exponents: 0.02, 0.04, ..., 0.98.
constexpr int kShapes = 49;
double shapeHurst(int i) {
  return 0.02 * (i + 1);
}

// The stretch of ln k each point stands for: every decade alike.
std::vector<double> spacing(std::span<const double> x) {
  // Each inner point gets half the distance between its two neighbours and an end point half its
  // single gap, so the weights add up to x[n-1] - x[0]. For x = 0, 1, 3 they are 0.5, 1.5 and 1.
  const std::size_t n = x.size();
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i)
    w[i] = ((i + 1 < n ? x[i + 1] : x[i]) - (i > 0 ? x[i - 1] : x[i])) / 2;
  return w;
}

class Shapes {
 public:
  Shapes(std::span<const double> x, std::vector<double> w) : w_(std::move(w)), n_(x.size()) {
    double total = 0;
    for (double v : w_)
      total += v;
    shapes_.resize(kShapes * n_);
    for (int s = 0; s < kShapes; ++s) {
      double* g = &shapes_[static_cast<std::size_t>(s) * n_];
      double mean = 0;
      for (std::size_t i = 0; i < n_; ++i) {
        // x holds ln k, and the exponential of it can miss the whole number by a rounding error,
        // so it is rounded back to the lag before the autocovariance is taken.
        const double lag = std::round(portableExp(x[i]));
        g[i] = portableLog(1.0 - fgnAutocovariance(lag, shapeHurst(s)));
        mean += w_[i] * g[i] / total;
      }
      for (std::size_t i = 0; i < n_; ++i)
        g[i] -= mean;  // the intercept is free: centred shapes
    }
    total_ = total;
  }

  // The statistic of curve y, and the best shape's exponent.
  double statistic(std::span<const double> x, std::span<const double> y, double* hurst) const {
    const LeastSquaresLine line = leastSquaresLine(x, y, w_);
    // What the fitted line leaves of the weighted sum of squares. On an almost perfect line
    // rounding can take the difference just below 0, hence the floor.
    const double rssLine = std::max(0.0, line.syy - line.sxy * line.sxy / line.sxx);
    double mean = 0;
    for (std::size_t i = 0; i < n_; ++i)
      mean += w_[i] * y[i] / total_;
    double rssNoise = INFINITY;
    int best = 0;
    for (int s = 0; s < kShapes; ++s) {
      const double* g = &shapes_[static_cast<std::size_t>(s) * n_];
      double rss = 0;
      for (std::size_t i = 0; i < n_; ++i) {
        // The curve and the row are centred with the same weights, so this residual already has
        // the best intercept and no fit is needed per shape.
        const double e = y[i] - mean - g[i];
        rss += w_[i] * e * e;
      }
      // The strict comparison keeps the lowest exponent when two shapes fit equally well.
      if (rss < rssNoise) {
        rssNoise = rss;
        best = s;
      }
    }
    if (hurst) *hurst = shapeHurst(best);
    const double sum = rssLine + rssNoise;
    // Neither sum is negative, so the ratio stays within -1 to 1; when both are 0 neither family
    // fits better, and 0 is given in place of 0 / 0.
    return sum > 0 ? (rssLine - rssNoise) / sum : 0.0;
  }

 private:
  std::vector<double> w_;
  std::size_t n_;
  double total_ = 0;
  std::vector<double> shapes_;  // kShapes rows of n centred ln(1 - rho_H(k))
};

}  // namespace

NoiseCheck checkNoise(std::span<const double> x, std::span<const double> y,
                      const std::vector<std::vector<double>>& resampleY, double level) {
  const std::size_t n = x.size();
  if (n < 4 || y.size() != n)
    fail("checkNoise: needs at least 4 lags and one ordinate for each, got " + std::to_string(n) +
         " and " + std::to_string(y.size()));
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || (i > 0 && !(x[i] > x[i - 1])))
      fail("checkNoise: the lags must increase and every ordinate be finite");
  if (resampleY.size() < static_cast<std::size_t>(kLeastResamples))
    fail("checkNoise: needs at least " + std::to_string(kLeastResamples) + " resamples, got " +
         std::to_string(resampleY.size()));
  // The statistic reads n ordinates of whichever curve it is handed, so a shorter resample would
  // be read past its end.
  for (const std::vector<double>& c : resampleY)
    if (c.size() != n) fail("checkNoise: a resample has another number of lags than the curve");
  if (!(level > 0 && level < 1)) fail("checkNoise: the level must lie in (0, 1)");

  const Shapes shapes(x, spacing(x));
  NoiseCheck out;
  out.resamples = static_cast<int>(resampleY.size());
  out.statistic = shapes.statistic(x, y, &out.noiseHurst);
  // Starting at 1 keeps the p-value above 0, and a resample that ties counts against a warning.
  // With 199 resamples of which 9 reach the statistic it is 10 / 200 = 0.05.
  int atLeast = 1;  // the data itself
  for (const std::vector<double>& c : resampleY)
    atLeast += shapes.statistic(x, c, nullptr) >= out.statistic;
  out.pValue = static_cast<double>(atLeast) / static_cast<double>(resampleY.size() + 1);
  const Bend bend = bendOf(x, y, {});
  out.lowerSlope = bend.lowerSlope;
  out.upperSlope = bend.upperSlope;
  out.warns = out.pValue <= level && out.statistic > 0;
  return out;
}

}  // namespace lagsf::stats
