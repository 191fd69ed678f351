// The scaling-range search and the crossover between two ranges. See
// scaling_range.h for the contracts.
#include "statistics/scaling_range.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "statistics/constants.h"
#include "statistics/least_squares.h"
#include "statistics/summary.h"

namespace lagsf::stats {
namespace {

using Curves = std::vector<std::vector<double>>;  // one curve of ordinates per resample

[[noreturn]] void fail(const std::string& message) {
  throw std::invalid_argument(message);
}

// Range ends: lags 1..K rounded from perDecade log-spaced points, distinct.
std::vector<int> gridLags(int K, int perDecade) {
  std::vector<int> g;
  for (int i = 0;; ++i) {
    const int lag =
        static_cast<int>(std::lround(std::pow(10.0, static_cast<double>(i) / perDecade)));
    if (lag >= K) break;
    if (g.empty() || lag > g.back()) g.push_back(lag);
  }
  g.push_back(K);
  return g;
}

class RangeChecker {
 public:
  RangeChecker(std::span<const double> y, const ResampleSource& source,
               const ScalingRangeOptions& options)
      : y_(y), source_(source), options_(options), x_(y.size()) {
    for (std::size_t k = 0; k < y.size(); ++k)
      x_[k] = std::log(static_cast<double>(k + 1));
  }

  // Checks lags a..b against resamples at the range's own H on the grid.
  RangeFit check(int a, int b) {
    ++checked;
    const std::span<const double> x(x_.data() + a - 1, static_cast<std::size_t>(b - a + 1));
    const std::span<const double> y = y_.subspan(static_cast<std::size_t>(a - 1), x.size());
    const double slope = leastSquaresLine(x, y).slope;
    const double step = options_.hurstStep;
    const double hurst = std::clamp(std::round(slope / 2 / step) * step, step, 1.0 - step);
    const Curves& all = resamplesAt(hurst, b);
    Curves part;
    part.reserve(all.size());
    std::vector<double> slopes;
    for (const auto& c : all) {
      part.emplace_back(c.begin() + (a - 1), c.begin() + b);
      slopes.push_back(leastSquaresLine(x, part.back()).slope);
    }
    const LineCheck lc = checkLine(x, y, part, options_.check);
    RangeFit out;
    out.firstLag = a;
    out.lastLag = b;
    out.slope = lc.slope;
    out.intercept = lc.intercept;
    out.hurst = hurst;
    out.pValue = lc.pValue;
    // The basic interval: the resamples' deviations from the slope they
    // were drawn at stand for the range's deviation from the true one.
    std::sort(slopes.begin(), slopes.end());
    out.slopeLow = lc.slope - (quantileOfSorted(slopes, kUpperQuantile) - 2 * hurst);
    out.slopeHigh = lc.slope - (quantileOfSorted(slopes, kLowerQuantile) - 2 * hurst);
    return out;
  }

  bool accepted(const RangeFit& r) const { return r.pValue > options_.check.level; }

  // The curves at `hurst` that reach lag `lags`: those at hand when some
  // do, else drawn at the least of the short lengths that holds `lags` (all
  // K lags when none does).
  const Curves& resamplesAt(double hurst, int lags) {
    const long key = std::lround(hurst * 1e6);
    const auto at = cache_.lower_bound({key, lags});
    if (at != cache_.end() && at->first.first == key) return at->second;
    const int all = static_cast<int>(y_.size());
    int extent = all;
    for (int shorter : options_.shortCurveLags)
      if (shorter >= lags && shorter < extent) extent = shorter;
    Curves m = source_(hurst, extent);
    if (m.size() < static_cast<std::size_t>(kLeastResamples))
      fail("findScalingRange: the resample source gave " + std::to_string(m.size()) +
           " curves at H = " + std::to_string(hurst) + "; at least " +
           std::to_string(kLeastResamples) + " are needed");
    const std::size_t reach = static_cast<std::size_t>(extent);
    for (const auto& c : m) {
      if (c.size() < reach)
        fail("findScalingRange: a resample curve at H = " + std::to_string(hurst) + " has " +
             std::to_string(c.size()) + " lags, fewer than the " + std::to_string(extent) +
             " asked for");
      for (std::size_t k = 0; k < reach; ++k)
        if (!std::isfinite(c[k]))
          fail("findScalingRange: a resample curve at H = " + std::to_string(hurst) +
               " is not finite at lag " + std::to_string(k + 1));
    }
    return cache_.emplace(std::pair{key, extent}, std::move(m)).first->second;
  }

  int checked = 0;

 private:
  std::span<const double> y_;
  const ResampleSource& source_;
  const ScalingRangeOptions& options_;
  std::vector<double> x_;
  // By exponent (in millionths) and the lags the curves reach.
  std::map<std::pair<long, int>, Curves> cache_;
};

// The stretch of u each point stands for: half the gap to each neighbour.
std::vector<double> spacingOf(const std::vector<double>& u) {
  std::vector<double> w(u.size());
  for (std::size_t i = 0; i < u.size(); ++i)
    w[i] = ((i + 1 < u.size() ? u[i + 1] : u[i]) - (i > 0 ? u[i - 1] : u[i])) / 2;
  return w;
}

// y = a + s1 u + (s2 - s1) max(u - c, 0): two lines meeting at u = c.
struct Hinge {
  bool found = false;
  double breakAt = 0, a = 0, s1 = 0, s2 = 0;
  double at(double u) const { return a + s1 * u + (s2 - s1) * std::max(u - breakAt, 0.0); }
};

// Solves the 3 x 3 system m beta = r by Gaussian elimination with partial
// pivoting; false when a pivot is below 1e-14 in size (the columns are
// nearly dependent).
bool solveThree(double (&m)[3][3], double (&r)[3], double (&beta)[3]) {
  int order[3] = {0, 1, 2};
  for (int p = 0; p < 3; ++p) {
    int piv = p;
    for (int q = p + 1; q < 3; ++q)
      if (std::fabs(m[order[q]][p]) > std::fabs(m[order[piv]][p])) piv = q;
    std::swap(order[p], order[piv]);
    const double d = m[order[p]][p];
    if (std::fabs(d) < 1e-14) return false;
    for (int q = p + 1; q < 3; ++q) {
      const double f = m[order[q]][p] / d;
      for (int e = p; e < 3; ++e)
        m[order[q]][e] -= f * m[order[p]][e];
      r[order[q]] -= f * r[order[p]];
    }
  }
  for (int p = 2; p >= 0; --p) {
    double s = r[order[p]];
    for (int e = p + 1; e < 3; ++e)
      s -= m[order[p]][e] * beta[e];
    beta[p] = s / m[order[p]][p];
  }
  return true;
}

// Weighted least squares of a hinge, the break searched over the points
// (at least 2 on either side) and then the midpoints between them.
Hinge fitHinge(const std::vector<double>& u, const std::vector<double>& y,
               const std::vector<double>& w) {
  Hinge best;
  double bestRss = INFINITY;
  const std::size_t n = u.size();
  if (n < 5) return best;
  std::vector<double> candidates;
  for (std::size_t i = 1; i + 2 < n; ++i) {
    candidates.push_back(u[i]);
    candidates.push_back((u[i] + u[i + 1]) / 2);
  }
  for (double c : candidates) {
    // Normal equations of columns 1, u, (u - c)+.
    double m[3][3] = {}, r[3] = {};
    for (std::size_t i = 0; i < n; ++i) {
      const double col[3] = {1.0, u[i], std::max(u[i] - c, 0.0)};
      for (int p = 0; p < 3; ++p) {
        r[p] += w[i] * col[p] * y[i];
        for (int q = 0; q < 3; ++q)
          m[p][q] += w[i] * col[p] * col[q];
      }
    }
    double beta[3];
    if (!solveThree(m, r, beta)) continue;
    double rss = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double e = y[i] - beta[0] - beta[1] * u[i] - beta[2] * std::max(u[i] - c, 0.0);
      rss += w[i] * e * e;
    }
    if (rss < bestRss) {
      bestRss = rss;
      best.found = true;
      best.breakAt = c;
      best.a = beta[0];
      best.s1 = beta[1];
      best.s2 = beta[1] + beta[2];
    }
  }
  return best;
}

void checkSearchArguments(std::span<const double> y, const ResampleSource& source,
                          const ScalingRangeOptions& options) {
  const int K = static_cast<int>(y.size());
  if (options.minLags < 3)
    fail("findScalingRange: minLags must be at least 3, got " + std::to_string(options.minLags));
  if (K < options.minLags)
    fail("findScalingRange: " + std::to_string(K) + " lags, fewer than minLags " +
         std::to_string(options.minLags));
  if (options.perDecade < 1)
    fail("findScalingRange: perDecade must be at least 1, got " +
         std::to_string(options.perDecade));
  if (!(options.hurstStep > 0 && options.hurstStep < 0.5))
    fail("findScalingRange: hurstStep must lie in (0, 0.5), got " +
         std::to_string(options.hurstStep));
  for (int k = 0; k < K; ++k)
    if (!std::isfinite(y[k]))
      fail("findScalingRange: the ordinate of lag " + std::to_string(k + 1) + " is not finite");
  for (int lags : options.shortCurveLags)
    if (lags < 1)
      fail("findScalingRange: a short curve length must be at least 1 lag, got " +
           std::to_string(lags));
  if (!source) fail("findScalingRange: no resample source");
}

using Candidate = std::pair<int, int>;  // first and last lag

double lengthOf(const Candidate& c) {
  return std::log(static_cast<double>(c.second) / c.first);
}

double lengthOf(const RangeFit& r) {
  return std::log(static_cast<double>(r.lastLag) / r.firstLag);
}

// Every candidate range on the grid but the whole range, longest first.
std::vector<Candidate> candidateRanges(int K, const ScalingRangeOptions& options) {
  const std::vector<int> g = gridLags(K, options.perDecade);
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < g.size(); ++i)
    for (std::size_t j = i + 1; j < g.size(); ++j)
      if (g[j] - g[i] + 1 >= options.minLags && !(g[i] == 1 && g[j] == K))
        candidates.emplace_back(g[i], g[j]);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const auto& a, const auto& b) { return lengthOf(a) > lengthOf(b); });
  return candidates;
}

// The longest accepted range among `candidates` (longest first) that
// `wanted` admits: checked in order of length, and among ranges of the
// same length as the first accepted one the largest p-value kept.
template <class Wanted>
std::optional<RangeFit> longestAccepted(const std::vector<Candidate>& candidates,
                                        RangeChecker& checker, const Wanted& wanted) {
  std::optional<RangeFit> best;
  for (const Candidate& c : candidates) {
    if (!wanted(c)) continue;
    if (best && lengthOf(c) < lengthOf(*best) - 1e-12) break;
    const RangeFit r = checker.check(c.first, c.second);
    if (checker.accepted(r) && (!best || r.pValue > best->pValue)) best = r;
  }
  return best;
}

// The crossover's interval: the fitted hinge plus each resample's departure
// from the resamples' mean curve (at the lower range's exponent below the
// break, the upper's above), refitted; the quantiles of the level of the
// breaks, as lags.
void crossoverInterval(const Hinge& fit, const std::vector<double>& u, const std::vector<double>& w,
                       const Curves& rl, const Curves& rh, ScalingRange& out) {
  auto meanCurve = [&](const Curves& r) {
    std::vector<double> mc(u.size(), 0.0);
    for (const auto& c : r)
      for (std::size_t i = 0; i < u.size(); ++i)
        mc[i] += c[i] / static_cast<double>(r.size());
    return mc;
  };
  const std::vector<double> ml = meanCurve(rl), mh = meanCurve(rh);
  const std::size_t count = std::min(rl.size(), rh.size());
  std::vector<double> breaks;
  std::vector<double> ys(u.size());
  for (std::size_t j = 0; j < count; ++j) {
    for (std::size_t i = 0; i < u.size(); ++i) {
      const bool below = u[i] <= fit.breakAt;
      const auto& c = below ? rl[j] : rh[j];
      const double m = below ? ml[i] : mh[i];
      ys[i] = fit.at(u[i]) + c[i] - m;
    }
    const Hinge h = fitHinge(u, ys, w);
    if (h.found) breaks.push_back(h.breakAt);
  }
  if (breaks.size() < 2) return;
  std::sort(breaks.begin(), breaks.end());
  out.crossoverLow = std::exp(quantileOfSorted(breaks, kLowerQuantile));
  out.crossoverHigh = std::exp(quantileOfSorted(breaks, kUpperQuantile));
}

// The crossover between the two accepted ranges lo (below) and hi: the
// break of a continuous two-line (hinge) fit over every lag from 1 to the
// end of the upper range. It does not hang on where exactly the two
// accepted ranges happen to end, which the check's limited power on gentle
// bends leaves loose (an accepted range often swallows part of the
// transition, so the lags below the lower range are kept); lags past the
// upper range, where the curve left its line (a cycle's turn, a
// saturation), are not.
void findCrossover(std::span<const double> y, const RangeFit& lo, const RangeFit& hi,
                   RangeChecker& checker, ScalingRange& out) {
  std::vector<double> u, yy;
  for (int k = 1; k <= hi.lastLag; ++k) {
    u.push_back(std::log(static_cast<double>(k)));
    yy.push_back(y[static_cast<std::size_t>(k - 1)]);
  }
  const std::vector<double> w = spacingOf(u);
  const Hinge fit = fitHinge(u, yy, w);
  if (!fit.found) return;
  out.crossover = std::exp(fit.breakAt);
  const Curves& below = checker.resamplesAt(lo.hurst, hi.lastLag);
  const Curves& above = checker.resamplesAt(hi.hurst, hi.lastLag);
  crossoverInterval(fit, u, w, below, above, out);
}

}  // namespace

double RangeFit::decades() const {
  return std::log10(static_cast<double>(lastLag) / static_cast<double>(firstLag));
}

namespace {

// The cycle check over the whole range, against the resamples at the whole
// range's exponent.
CycleCheck cycleOver(std::span<const double> y, const RangeFit& whole, RangeChecker& checker,
                     double level) {
  const std::size_t k = y.size();
  std::vector<int> lags(k);
  for (std::size_t i = 0; i < k; ++i)
    lags[i] = static_cast<int>(i) + 1;
  std::vector<std::vector<double>> curves;
  for (const std::vector<double>& c : checker.resamplesAt(whole.hurst, static_cast<int>(k)))
    curves.emplace_back(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(k));
  return checkCycle(lags, y, curves, level);
}

// Whether the lower of two regimes is the one to report: not at the edge
// (a noise floor or a smooth series), and not flattened below half the
// upper's slope (as a floor flattens the first lags).
bool preferLower(const RangeFit& lower, const RangeFit& upper, double edge) {
  return lower.slope > edge && lower.slope < 2.0 - edge && lower.slope >= upper.slope / 2;
}

}  // namespace

ScalingRange findScalingRange(std::span<const double> y, const ResampleSource& source,
                              const ScalingRangeOptions& options) {
  checkSearchArguments(y, source, options);
  const int K = static_cast<int>(y.size());
  RangeChecker checker(y, source, options);
  ScalingRange out;
  out.searchedTo = K;
  const RangeFit whole = checker.check(1, K);
  if (options.cycleLevel > 0 && K >= 6)
    out.cycle = cycleOver(y, whole, checker, options.cycleLevel);
  const bool cycle = out.cycle && out.cycle->warns;
  if (checker.accepted(whole) && !cycle) {
    out.wholeRangeIsLine = true;
    out.range = whole;
    out.rangesChecked = checker.checked;
    return out;
  }
  // Below a cycle's quarter period, where it does not yet rule the curve.
  int last = K;
  if (cycle) {
    const int quarter = static_cast<int>(std::floor(out.cycle->period / 4));
    if (quarter >= options.minLags && quarter < K) last = quarter;
    out.searchedTo = last;
    if (last < K) {
      const RangeFit below = checker.check(1, last);
      if (checker.accepted(below)) {
        out.wholeRangeIsLine = true;
        out.range = below;
        out.shortOfDecade = below.decades() < options.minDecades - 1e-12;
        out.rangesChecked = checker.checked;
        return out;
      }
    }
  }

  const std::vector<Candidate> candidates = candidateRanges(last, options);
  const std::optional<RangeFit> best =
      longestAccepted(candidates, checker, [](const Candidate&) { return true; });
  if (!best)
    fail("findScalingRange: no range of at least " + std::to_string(options.minLags) +
         " lags passes the line check");

  // The other side: the longest accepted range below the best one's middle
  // (starting below it) or above it (ending past it).
  const double middle = std::sqrt(static_cast<double>(best->firstLag) * best->lastLag);
  std::optional<RangeFit> other = longestAccepted(candidates, checker, [&](const Candidate& c) {
    const bool below = c.first < best->firstLag && c.second <= middle;
    const bool above = c.first >= middle && c.second > best->lastLag;
    return below || above;
  });
  // None accepted: the lags beside the range, when they span most of a
  // decade, are the other regime all the same (a smooth transition leaves
  // no straight stretch there, but the crossover is real).
  if (!other && best->firstLag >= 8) {
    other = checker.check(1, best->firstLag - 1);
    other->line = false;
  } else if (!other && last >= 8 * best->lastLag) {
    other = checker.check(best->lastLag + 1, last);
    other->line = false;
  }
  out.range = *best;
  if (other) {
    const bool otherBelow = other->firstLag < best->firstLag;
    const RangeFit& lower = otherBelow ? *other : *best;
    const RangeFit& upper = otherBelow ? *best : *other;
    // Both regimes pass: the one at the smaller lags is reported, unless it
    // is the nuisance's (an edge slope, a floor).
    if (lower.line && upper.line && preferLower(lower, upper, options.edgeSlope)) {
      out.range = lower;
      out.other = upper;
      out.rangeIsLower = true;
    } else {
      out.range = *best;
      out.other = other;
      out.rangeIsLower = !otherBelow;
    }
    findCrossover(y, lower, upper, checker, out);
  }
  out.shortOfDecade = out.range.decades() < options.minDecades - 1e-12;
  out.rangesChecked = checker.checked;
  return out;
}

}  // namespace lagsf::stats
