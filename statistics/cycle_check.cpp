// The cycle check. See cycle_check.h.
#include "statistics/cycle_check.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "statistics/constants.h"
#include "statistics/fgn.h"
#include "statistics/least_squares.h"
#include "statistics/line_check.h"
#include "statistics/spectral_sums.h"

namespace lagsf::stats {
namespace {

[[noreturn]] void fail(const std::string& message) {
  throw std::invalid_argument(message);
}

// The period of the cycle that, beside a power law and a floor, fits the
// mean squares m (of `lags`) best: M(k) = a k^2H + A (1 - cos(2 pi k / P)) + c
// with a, A >= 0, least squares of the relative residuals on grids of H and
// P. 0 when no model with a cycle fits.
double fittedPeriod(std::span<const int> lags, std::span<const double> m) {
  // A 3-parameter linear fit is solved at every grid point of H and P, since a, A and c enter the
  // model linearly once those two are fixed. The caller's m must be nonzero because it is divided
  // by below.
  const std::size_t n = lags.size();
  std::vector<double> w(n), lnK(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Weighting by 1/m^2 turns squared residuals into squared relative ones: a miss of 1 at m = 10
    // counts 0.01, as does a miss of 10 at m = 100. Without it the largest mean squares would
    // dominate the fit.
    w[i] = 1.0 / (m[i] * m[i]);
    lnK[i] = portableLog(static_cast<double>(lags[i]));
  }
  // For lags 1 to 100 the trial periods run from 4 to 400.
  const double first = std::max(4.0, 2.0 * lags.front()), last = 4.0 * lags.back();
  double best = INFINITY, period = 0.0;
  std::vector<double> f(n), g(n);
  for (double h = 0.02; h < 0.99; h += 0.04) {
    for (std::size_t i = 0; i < n; ++i)
      f[i] = portableExp(2 * h * lnK[i]);
    // The step is a ratio, so the period is resolved to about 1% at short and long periods alike.
    for (double p = first; p <= last; p *= 1.01) {
      for (std::size_t i = 0; i < n; ++i) {
        double s = 0, c = 0;
        portableSinCos(2 * M_PI * lags[i] / p, s, c);
        g[i] = 1.0 - c;
      }
      // Weighted normal equations of the columns f, g, 1.
      double ff = 0, fg = 0, f1 = 0, gg = 0, g1 = 0, one = 0, fm = 0, gm = 0, m1 = 0;
      for (std::size_t i = 0; i < n; ++i) {
        ff += w[i] * f[i] * f[i];
        fg += w[i] * f[i] * g[i];
        f1 += w[i] * f[i];
        gg += w[i] * g[i] * g[i];
        g1 += w[i] * g[i];
        one += w[i];
        fm += w[i] * f[i] * m[i];
        gm += w[i] * g[i] * m[i];
        m1 += w[i] * m[i];
      }
      // Cramer's rule on the 3 x 3 system.
      const double det =
          ff * (gg * one - g1 * g1) - fg * (fg * one - g1 * f1) + f1 * (fg * g1 - gg * f1);
      // The system is singular when the three columns are nearly dependent. The negated test also
      // drops a NaN determinant.
      if (!(std::fabs(det) > 1e-300)) continue;
      const double a =
          (fm * (gg * one - g1 * g1) - fg * (gm * one - g1 * m1) + f1 * (gm * g1 - gg * m1)) / det;
      const double amplitude =
          (ff * (gm * one - m1 * g1) - fm * (fg * one - g1 * f1) + f1 * (fg * m1 - gm * f1)) / det;
      const double floor =
          (ff * (gg * m1 - g1 * gm) - fg * (fg * m1 - f1 * gm) + fm * (fg * g1 - gg * f1)) / det;
      // The floor may take either sign; only a and the amplitude are constrained. An amplitude of
      // exactly 0 is refused, as such a fit has no period.
      if (!(a >= 0 && amplitude > 0)) continue;
      double rss = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double e = m[i] - a * f[i] - amplitude * g[i] - floor;
        rss += w[i] * e * e;
      }
      // On a tie the earlier grid point stays.
      if (rss < best) {
        best = rss;
        period = p;
      }
    }
  }
  return period;
}

}  // namespace

// Member 0 is the data and members 1 onward are the resamples; all go through the same slopes,
// pooled spread and maximum, so that their statistics can be ranked against one another.
CycleCheck checkCycle(std::span<const int> lags, std::span<const double> y,
                      const std::vector<std::vector<double>>& resampleY, double level) {
  const std::size_t n = lags.size();
  if (n < 6 || y.size() != n) fail("checkCycle: needs at least 6 lags and an ordinate for each");
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(y[i]) || (i > 0 && lags[i] <= lags[i - 1]))
      fail("checkCycle: the lags must increase and every ordinate be finite");
  if (resampleY.size() < static_cast<std::size_t>(kLeastResamples))
    fail("checkCycle: needs at least " + std::to_string(kLeastResamples) + " resamples");
  for (const std::vector<double>& c : resampleY)
    if (c.size() != n) fail("checkCycle: a resample has another number of lags than the curve");
  if (!(level > 0 && level < 1)) fail("checkCycle: the level must lie in (0, 1)");

  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = std::log(static_cast<double>(lags[i]));
  // The windows depend on the lags alone, so one set serves every member. Each is a pair of first
  // and last index, both inclusive.
  const auto win = slopeWindows(x, 0.35);
  const std::size_t members = resampleY.size() + 1;
  const auto curve = [&](std::size_t i) -> std::span<const double> {
    return i == 0 ? y : std::span<const double>(resampleY[i - 1]);
  };
  // Every member's slope in every window.
  std::vector<double> slopes(members * win.size());
  for (std::size_t i = 0; i < members; ++i) {
    const std::span<const double> c = curve(i);
    for (std::size_t w = 0; w < win.size(); ++w) {
      const std::size_t lo = win[w].first, count = win[w].second - lo + 1;
      // One row per member, one column per window.
      slopes[i * win.size() + w] =
          leastSquaresLine(std::span<const double>(x).subspan(lo, count), c.subspan(lo, count))
              .slope;
    }
  }
  std::vector<double> statistic(members, 0.0);
  std::size_t worst = 0;
  for (std::size_t w = 0; w < win.size(); ++w) {
    // The spread is pooled over data and resamples, so no member is measured against a scale it
    // did not help set.
    double mean = 0, var = 0;
    for (std::size_t i = 0; i < members; ++i)
      mean += slopes[i * win.size() + w] / static_cast<double>(members);
    for (std::size_t i = 0; i < members; ++i) {
      const double d = slopes[i * win.size() + w] - mean;
      var += d * d / static_cast<double>(members - 1);
    }
    const double sd = std::sqrt(var);
    // Where all slopes agree there is no spread to divide by.
    if (!(sd > 0)) continue;
    for (std::size_t i = 0; i < members; ++i) {
      const double s = slopes[i * win.size() + w];
      if (s >= 0) continue;  // the curve does not fall here
      // With mean 0.8, sd 0.3 and slope -0.4 the fall is 4.
      const double fall = (mean - s) / sd;
      // Statistics start at 0, so a falling slope that is not below the pooled mean adds nothing.
      if (fall > statistic[i]) {
        statistic[i] = fall;
        if (i == 0) worst = w;
      }
    }
  }
  CycleCheck out;
  out.resamples = static_cast<int>(resampleY.size());
  out.statistic = statistic[0];
  // The data counts itself, so the p-value cannot reach 0: with 999 resamples, 19 of them at least
  // as extreme, it is 20/1000 = 0.02. A statistic of 0 gives 1, since every member reaches it.
  int atLeast = 0;
  for (double s : statistic)
    atLeast += s >= statistic[0];
  out.pValue = static_cast<double>(atLeast) / static_cast<double>(members);
  out.warns = out.statistic > 0 && out.pValue <= level;
  // Otherwise worst still holds its initial 0 and names no falling window.
  if (out.statistic > 0) {
    out.fallsFrom = lags[win[worst].first];
    out.fallsTo = lags[win[worst].second];
  }
  // The grid search is costly, so it runs only on a warning. The ordinates are logarithms, and the
  // model is additive in the mean squares themselves, hence the exponential first.
  if (out.warns) {
    std::vector<double> m(n);
    for (std::size_t i = 0; i < n; ++i)
      m[i] = portableExp(y[i]);
    out.period = fittedPeriod(lags, m);
  }
  return out;
}

}  // namespace lagsf::stats
