// Wavelet leaders' c2. See wavelet_leaders.h.
#include "tools/lagfit/study/wavelet_leaders.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace lagsf::stats {

// Estimates lambda2 of a walk by building Haar coefficients octave by octave from running block
// sums, taking leaders from them and regressing the variance of the log leaders on log scale. Each
// pass halves the block sums and hands its interval maxima to the next, so octaves below first are
// still computed, though they give no regression point.
double waveletLeaderLambda2(std::span<const double> x, int first, int last) {
  for (double v : x)
    if (std::isnan(v)) throw std::invalid_argument("waveletLeaderLambda2: a gap");
  // The sums of x over dyadic blocks, octave by octave.
  std::vector<double> sums(x.begin(), x.end());
  std::vector<double> finer;  // the largest |d| of octave j - 1 (and below) per interval
  std::vector<double> xs, ys;
  for (int j = 1; j <= last; ++j) {
    // An odd trailing block is dropped. With 20 values the counts run 10, 5, 2, so the loop stops
    // at octave 3.
    const std::size_t count = sums.size() / 2;
    if (count < 3) break;
    const double norm = std::ldexp(1.0, -j);
    std::vector<double> d(count), next(count);
    for (std::size_t k = 0; k < count; ++k) {
      d[k] = std::fabs(norm * (sums[2 * k] - sums[2 * k + 1]));
      next[k] = sums[2 * k] + sums[2 * k + 1];
    }
    // The largest coefficient at this octave or finer inside each interval.
    std::vector<double> inside(count);
    for (std::size_t k = 0; k < count; ++k) {
      inside[k] = d[k];
      // Interval k covers intervals 2k and 2k + 1 of the octave below, whose maxima already
      // include everything finer.
      if (!finer.empty()) inside[k] = std::max({inside[k], finer[2 * k], finer[2 * k + 1]});
    }
    if (j >= first) {
      double s = 0, ss = 0;
      std::size_t used = 0;
      for (std::size_t k = 0; k < count; ++k) {
        double l = inside[k];
        if (k > 0) l = std::max(l, inside[k - 1]);
        if (k + 1 < count) l = std::max(l, inside[k + 1]);
        // A zero leader, as on a constant stretch, has no logarithm and is left out of the
        // variance.
        if (!(l > 0)) continue;
        const double v = std::log(l);
        s += v;
        ss += v * v;
        ++used;
      }
      if (used >= 3) {
        const double mean = s / used;
        xs.push_back(j * std::log(2.0));
        ys.push_back(ss / used - mean * mean);
      }
    }
    finer = std::move(inside);
    sums = std::move(next);
  }
  if (xs.size() < 3) throw std::invalid_argument("waveletLeaderLambda2: fewer than 3 octaves");
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < xs.size(); ++i)
    mx += xs[i], my += ys[i];
  mx /= xs.size();
  my /= ys.size();
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    sxy += (xs[i] - mx) * (ys[i] - my);
    sxx += (xs[i] - mx) * (xs[i] - mx);
  }
  // The slope is c2, hence the sign; three distinct octaves keep sxx above zero.
  return -sxy / sxx;
}

}  // namespace lagsf::stats
