#include "statistics/slope_inversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/math/distributions/normal.hpp>

#include "statistics/fgn.h"
#include "statistics/worker_threads.h"

namespace lagsf::stats::exponent {
namespace {

struct Node {
  double h;
  std::vector<double> slopes;  // one per replicate
};

// Replicate r's slope at h from the nodes (sorted by h): the quadratic
// through the three nodes nearest h (a line with two nodes).
double interpolate(const std::vector<Node>& nodes, std::size_t r, double h) {
  const std::size_t n = nodes.size();
  if (n == 1) return nodes[0].slopes[r];
  if (n == 2) {
    const double t = (h - nodes[0].h) / (nodes[1].h - nodes[0].h);
    return (1 - t) * nodes[0].slopes[r] + t * nodes[1].slopes[r];
  }
  std::size_t i = 0;  // first of the three
  while (i + 3 < n && h > nodes[i + 1].h + 0.5 * (nodes[i + 2].h - nodes[i + 1].h))
    ++i;
  const double x0 = nodes[i].h, x1 = nodes[i + 1].h, x2 = nodes[i + 2].h;
  const double y0 = nodes[i].slopes[r], y1 = nodes[i + 1].slopes[r], y2 = nodes[i + 2].slopes[r];
  return y0 * (h - x1) * (h - x2) / ((x0 - x1) * (x0 - x2)) +
         y1 * (h - x0) * (h - x2) / ((x1 - x0) * (x1 - x2)) +
         y2 * (h - x0) * (h - x1) / ((x2 - x0) * (x2 - x1));
}

// The one rule for the level of both inversions: a share in (0, 1).
void requireLevel(const char* who, double level) {
  if (!(level > 0.0 && level < 1.0))
    throw std::invalid_argument(std::string(who) + ": the level must lie in (0, 1), not " +
                                std::to_string(level));
}

double shareBelow(const std::vector<double>& slopes, double t) {
  std::size_t c = 0;
  for (double s : slopes)
    c += s <= t;
  return static_cast<double>(c) / static_cast<double>(slopes.size());
}

}  // namespace

InversionResult invertSlopeTest(double observed, int points, double centre, double hurstSe,
                                const SlopeStatistic& statistic, const InversionOptions& o) {
  InversionOptions single = o;
  single.threads = 1;
  return invertSlopeTest(
      observed, points, centre, hurstSe, [&](int) { return statistic; }, single);
}

namespace {

// Fills one slope per replicate at exponent h, replicate 2p and 2p + 1 from
// pair p's own stream.
using DrawReplicates = std::function<void(double h, std::vector<double>& slopes)>;

// The replicates' slopes at each exponent simulated, sorted by exponent.
class Simulation {
 public:
  Simulation(const InversionOptions& o, DrawReplicates draw) : o_(o), draw_(std::move(draw)) {}

  // Simulates the replicates at h (kept in the model's range), unless it
  // was simulated already.
  void at(double h) {
    h = std::clamp(h, o_.lowest, o_.highest);
    if (h > o_.highest - 1e-9) h = o_.highest;  // an edge reached by arithmetic is the edge
    if (h < o_.lowest + 1e-9) h = o_.lowest;
    for (const Node& nd : nodes)
      if (std::fabs(nd.h - h) < 1e-9) return;
    Node nd{h, std::vector<double>(static_cast<std::size_t>(o_.replicates))};
    draw_(h, nd.slopes);
    simulated += o_.replicates;
    nodes.push_back(std::move(nd));
    std::sort(nodes.begin(), nodes.end(), [](const Node& x, const Node& y) { return x.h < y.h; });
  }

  std::vector<Node> nodes;
  int simulated = 0;

 private:
  const InversionOptions& o_;
  DrawReplicates draw_;
};

// Pair p's two series at h are drawn from stream p at every exponent: the
// common random numbers that make T_r(H) smooth in H. Thread t takes pairs
// t, t + threads, ...
DrawReplicates seriesReplicates(int points, const StatisticMaker& makeStatistic,
                                const InversionOptions& o) {
  const int increments = points - 1;
  const int pairs = o.replicates / 2;
  const int threads = std::clamp(o.threads, 1, pairs);
  auto statistics = std::make_shared<std::vector<SlopeStatistic>>();
  statistics->reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t)
    statistics->push_back(makeStatistic(t));
  return [=, &o](double h, std::vector<double>& slopes) {
    const FgnSampler sampler(increments, h);
    runOnThreads(threads, [&](int t, const std::atomic<bool>& stop) {
      FgnSampler::Workspace workspace(sampler);
      std::vector<double> a(increments), b(increments);
      for (int p = t; p < pairs && !stop; p += threads) {
        StandardNormal normal(pairSeed(o.seed, static_cast<std::uint64_t>(p)));
        sampler.drawPair(normal, a, b, workspace);
        slopes[2 * static_cast<std::size_t>(p)] = (*statistics)[t](a);
        slopes[2 * static_cast<std::size_t>(p) + 1] = (*statistics)[t](b);
      }
    });
  };
}

// P_H(T <= t) on a fine scan of the simulated span, `scan` + 1 points.
constexpr int kScan = 2000;
std::vector<double> scanShares(const std::vector<Node>& nodes, double observed) {
  const double lo = nodes.front().h, hi = nodes.back().h;
  const std::size_t reps = nodes.front().slopes.size();
  std::vector<double> share(kScan + 1);
  for (int s = 0; s <= kScan; ++s) {
    const double h = lo + (hi - lo) * s / kScan;
    std::size_t c = 0;
    for (std::size_t r = 0; r < reps; ++r)
      c += interpolate(nodes, r, h) <= observed;
    share[s] = static_cast<double>(c) / static_cast<double>(reps);
  }
  return share;
}

// The interval's ends from the scanned shares: the lower end the first H
// where the share has fallen to upperShare, the upper end the last H where
// it is still at least lowerShare; clipped or past the edge where the
// model's range ends first.
void intervalEnds(const std::vector<double>& share, double lo, double hi, double upperShare,
                  double lowerShare, const InversionOptions& o, InversionResult& result) {
  auto at = [&](int s) { return lo + (hi - lo) * s / kScan; };
  if (share[0] <= upperShare) {
    result.low = lo <= o.lowest ? 0.0 : lo;
    result.clippedLow = lo <= o.lowest;
  } else {
    int s = 0;
    while (s < kScan && share[s + 1] > upperShare)
      ++s;
    if (s == kScan) {  // above every simulated H
      result.pastHigh = hi >= o.highest;
      result.low = hi;
    } else {
      result.low = at(s + 1);
    }
  }
  if (share[kScan] >= lowerShare) {
    result.high = hi >= o.highest ? 1.0 : hi;
    result.clippedHigh = hi >= o.highest;
  } else {
    int s = kScan;
    while (s > 0 && share[s - 1] < lowerShare)
      --s;
    if (s == 0) {  // below every simulated H
      result.pastLow = lo <= o.lowest;
      result.high = lo;
    } else {
      result.high = at(s - 1);
    }
  }
  if (result.pastHigh) {
    result.high = 1.0;
    result.clippedHigh = true;
  }
  if (result.pastLow) {
    result.low = 0.0;
    result.clippedLow = true;
  }
}

}  // namespace

namespace {

// The inversion over replicates that `sim` draws at the exponents it is asked.
InversionResult invertOver(Simulation& sim, double observed, double centre, double hurstSe,
                           const InversionOptions& o) {
  const double alpha = 1.0 - o.level;
  const double upperShare = 1.0 - alpha / 2;  // lower end: P_H(T <= t) falls to this
  const double lowerShare = alpha / 2;        // upper end: P_H(T <= t) falls to this
  const double step = o.spacing * std::clamp(hurstSe, 0.002, 0.15);

  const double h0 = std::clamp(centre, o.lowest, o.highest);
  // Three exponents around the estimate, shifted inward at the range's ends.
  double start = o.lowest;
  if (o.highest - o.lowest > 2 * step)
    start = std::clamp(h0 - step, o.lowest, o.highest - 2 * step);
  for (int i = 0; i < 3; ++i)
    sim.at(std::min(start + i * step, o.highest));

  // Widen until both ends lie inside the simulated exponents or at the
  // range's edges. A side that still falls short after a step takes a step
  // twice as long next: near H = 1 the estimator's law is skewed and far
  // wider than the model's standard error says, and an end left outside the
  // simulated exponents would be cut at the last of them.
  std::vector<Node>& nodes = sim.nodes;
  double lowerStep = step, upperStep = step;
  bool widenedLower = false, widenedUpper = false;
  while (static_cast<int>(nodes.size()) < o.maxExponents) {
    const double firstH = nodes.front().h, lastH = nodes.back().h;
    const bool needLower =
        shareBelow(nodes.front().slopes, observed) <= upperShare && firstH > o.lowest;
    const bool needUpper =
        shareBelow(nodes.back().slopes, observed) >= lowerShare && lastH < o.highest;
    if (!needLower && !needUpper) break;
    const std::size_t before = nodes.size();
    if (needLower) {
      if (widenedLower) lowerStep *= 2;
      sim.at(firstH - lowerStep);
      widenedLower = true;
    }
    if (needUpper && static_cast<int>(nodes.size()) < o.maxExponents) {
      if (widenedUpper) upperStep *= 2;
      sim.at(lastH + upperStep);
      widenedUpper = true;
    }
    if (nodes.size() == before) break;  // nothing new could be simulated
  }

  InversionResult result;
  result.simulated = sim.simulated;
  for (const Node& nd : nodes) {
    result.exponents.push_back(nd.h);
    result.below.push_back(shareBelow(nd.slopes, observed));
  }
  intervalEnds(scanShares(nodes, observed), nodes.front().h, nodes.back().h, upperShare, lowerShare,
               o, result);
  return result;
}

void requireReplicates(const char* who, int points, const InversionOptions& o) {
  if (points < 4 || o.replicates < 2 || o.replicates % 2 != 0 || !(o.lowest < o.highest))
    throw std::invalid_argument(std::string(who) + ": needs N >= 4 and an even replicate count");
  requireLevel(who, o.level);
}

}  // namespace

InversionResult invertSlopeTest(double observed, int points, double centre, double hurstSe,
                                const StatisticMaker& makeStatistic, const InversionOptions& o) {
  requireReplicates("invertSlopeTest", points, o);
  Simulation sim(o, seriesReplicates(points, makeStatistic, o));
  return invertOver(sim, observed, centre, hurstSe, o);
}

InversionResult invertSumsTest(double observed, int points, int lastLag, double centre,
                               double hurstSe, const SumsStatisticMaker& makeStatistic,
                               FbmSums method, const InversionOptions& o) {
  requireReplicates("invertSumsTest", points, o);
  if (method == FbmSums::kNormalLimit)
    throw std::invalid_argument("invertSumsTest: the normal limit's draws share no normals");
  const int pairs = o.replicates / 2;
  const int threads = std::clamp(o.threads, 1, pairs);
  std::vector<SumsStatistic> statistics;
  statistics.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t)
    statistics.push_back(makeStatistic(t));
  Simulation sim(o, [&](double h, std::vector<double>& slopes) {
    drawFbmSums(points, lastLag, h, o.replicates, o.seed, threads, method,
                [&](int r, std::span<const float> sums, int t) {
                  slopes[static_cast<std::size_t>(r)] = statistics[t](sums);
                });
  });
  InversionResult result = invertOver(sim, observed, centre, hurstSe, o);
  result.drawnFromLaw = method == FbmSums::kLaw;
  return result;
}

InversionResult invertReplicatesTest(double observed, double centre, double hurstSe,
                                     const ReplicateStatistics& draw, const InversionOptions& o) {
  requireReplicates("invertReplicatesTest", 4, o);
  Simulation sim(o, draw);
  return invertOver(sim, observed, centre, hurstSe, o);
}

InversionResult invertNormalTest(double observed, const std::function<double(double)>& slopeSd,
                                 const InversionOptions& o) {
  requireLevel("invertNormalTest", o.level);
  if (!(o.lowest < o.highest) || !std::isfinite(observed))
    throw std::invalid_argument("invertNormalTest: needs a finite slope");
  // The normal law's (1 + level) / 2 point: 1.96 at 95 %.
  const double z = boost::math::quantile(boost::math::normal(), 1.0 - (1.0 - o.level) / 2);
  // P_H(T <= t) > 97.5 % exactly where aboveBand(H) > 0, and < 2.5 % where
  // belowBand(H) < 0; both fall as H grows.
  const auto aboveBand = [&](double h) { return observed - 2 * h - z * slopeSd(h); };
  const auto belowBand = [&](double h) { return observed - 2 * h + z * slopeSd(h); };
  // The root of a falling f between a (f > 0) and b (f <= 0).
  const auto bisect = [](const auto& f, double a, double b) {
    for (int i = 0; i < 60 && b - a > 1e-9; ++i) {
      const double m = 0.5 * (a + b);
      (f(m) > 0 ? a : b) = m;
    }
    return 0.5 * (a + b);
  };
  // The first H, going away from `from` by `step`, at which f has the sign
  // `positive` (the range's edge when none has): brackets a root.
  const auto walk = [&](const auto& f, double from, double step, bool positive) {
    double h = from;
    while (true) {
      const double next = std::clamp(h + step, o.lowest, o.highest);
      if (next == h || (f(next) > 0) == positive) return next;
      h = next;
    }
  };

  InversionResult result;
  result.normalTheory = true;
  const double h0 = std::clamp(observed / 2, o.lowest, o.highest);
  const double step = 0.005;
  if (aboveBand(o.highest) > 0) {  // above what every H gives
    result.pastHigh = true;
    result.low = o.highest;
    result.high = 1.0;
    result.clippedHigh = true;
    return result;
  }
  if (belowBand(o.lowest) < 0) {  // below what every H gives
    result.pastLow = true;
    result.low = 0.0;
    result.high = o.lowest;
    result.clippedLow = true;
    return result;
  }
  // Lower end: where aboveBand falls through 0.
  if (aboveBand(o.lowest) <= 0) {
    result.low = 0.0;
    result.clippedLow = true;
  } else {
    const double start = aboveBand(h0) > 0 ? h0 : walk(aboveBand, h0, -step, true);
    const double end = walk(aboveBand, start, step, false);
    result.low = bisect(aboveBand, std::max(o.lowest, end - step), end);
  }
  // Upper end: where belowBand falls through 0.
  if (belowBand(o.highest) >= 0) {
    result.high = 1.0;
    result.clippedHigh = true;
  } else {
    const double start = belowBand(h0) >= 0 ? h0 : walk(belowBand, h0, -step, true);
    const double end = walk(belowBand, start, step, false);
    result.high = bisect(belowBand, std::max(o.lowest, end - step), end);
  }
  return result;
}

}  // namespace lagsf::stats::exponent
