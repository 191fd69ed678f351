// Exponents, intermittency and the multifractality test. See multifractal.h.
#include "statistics/multifractal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/threads.h"
#include "statistics/constants.h"
#include "statistics/fgn.h"
#include "statistics/least_squares.h"
#include "statistics/magnitudes.h"
#include "statistics/mrw.h"
#include "statistics/summary.h"
#include "statistics/surrogates.h"
#include "statistics/worker_threads.h"

namespace lagsf::stats {
namespace {

std::string num(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

// Slope of y on x by least squares; NaN with fewer than 3 points (or
// without spread).
double slopeOf(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() < 3) return NAN;
  return leastSquaresLine(x, y).slope;
}

// The basic bootstrap interval of `estimate` from the resamples' deviations
// from the simulated truth: [estimate - q97.5, estimate - q2.5].
void basicInterval(double estimate, std::vector<double> deviations, double& low, double& high) {
  std::erase_if(deviations, [](double d) { return !std::isfinite(d); });
  if (deviations.size() < 2 || !std::isfinite(estimate)) {
    low = high = NAN;
    return;
  }
  std::sort(deviations.begin(), deviations.end());
  low = estimate - quantileOfSorted(deviations, kUpperQuantile);
  high = estimate - quantileOfSorted(deviations, kLowerQuantile);
}

// What one series (the data or a resample) gives: every order's exponent
// and the intermittency over the fitted orders.
struct Estimates {
  std::vector<double> zeta;  // one per internal order
  std::vector<double> ess;   // one per internal order, when asked for
  double lambda2 = NAN;
  double logNormalH = NAN;
};

struct Plan {
  StructureRequest request;   // internal orders: requested, then 2 and 3 when missing
  std::size_t requested = 0;  // the first `requested` internal orders are the user's
  std::size_t index2 = 0, index3 = 0;
  std::vector<std::size_t> fitted;  // internal indices of the orders in the lambda2 fit
  int first = 0, last = 0, minPairs = 0;
  bool ess = false;
};

Estimates estimateOf(const StructureFunctions& sf, const Plan& plan, std::vector<int>* lags) {
  Estimates e;
  e.zeta = fitExponents(sf, plan.first, plan.last, plan.minPairs, lags);
  if (plan.ess) e.ess = fitEssExponents(sf, plan.index3, plan.first, plan.last, plan.minPairs);
  if (plan.fitted.size() >= 2) {
    std::vector<double> q, z;
    for (std::size_t i : plan.fitted) {
      q.push_back(plan.request.orders[i]);
      z.push_back(e.zeta[i]);
    }
    if (std::all_of(z.begin(), z.end(), [](double v) { return std::isfinite(v); })) {
      const LogNormalFit fit = fitLogNormal(q, z);
      e.lambda2 = fit.lambda2;
      e.logNormalH = fit.hurst;
    }
  }
  return e;
}

// Gives a simulated path the data's gaps, so that it loses the same pairs at each lag as the data
// did.
void applyGaps(std::span<const double> data, std::span<double> path) {
  for (std::size_t i = 0; i < data.size(); ++i)
    if (std::isnan(data[i])) path[i] = NAN;
}

// The largest intermittency simulated (far beyond any series' use), and
// the least height of the belt's second MRW point.
constexpr double kLargestSimulated = 0.5;
constexpr double kSmallestSecondPoint = 0.02;

}  // namespace

void beltInterval(double estimate, std::vector<BeltPoint> points, double& low, double& high) {
  low = high = NAN;
  std::erase_if(points, [](const BeltPoint& p) { return p.estimates.size() < 2; });
  if (points.empty() || !std::isfinite(estimate)) return;
  std::stable_sort(points.begin(), points.end(),
                   [](const BeltPoint& a, const BeltPoint& b) { return a.lambda2 < b.lambda2; });
  std::vector<double> at, lo, hi;
  for (BeltPoint& p : points) {
    std::erase_if(p.estimates, [](double v) { return !std::isfinite(v); });
    if (p.estimates.size() < 2) continue;
    std::sort(p.estimates.begin(), p.estimates.end());
    if (!at.empty() && p.lambda2 == at.back()) continue;  // one point per value
    at.push_back(p.lambda2);
    lo.push_back(quantileOfSorted(p.estimates, kLowerQuantile));
    hi.push_back(quantileOfSorted(p.estimates, kUpperQuantile));
  }
  if (at.empty()) return;
  const std::size_t m = at.size();
  // Where a piecewise-linear band edge first reaches `estimate` going up
  // in lambda2; below the first point and above the last it is carried on
  // by a shift (first) or by the last segment's slope when positive.
  const auto crossing = [&](const std::vector<double>& edge) {
    if (edge[0] >= estimate) return at[0] - (edge[0] - estimate);
    for (std::size_t i = 0; i + 1 < m; ++i)
      if (edge[i] < estimate && estimate <= edge[i + 1])
        return at[i] + (estimate - edge[i]) / (edge[i + 1] - edge[i]) * (at[i + 1] - at[i]);
    const double slope = m >= 2 ? (edge[m - 1] - edge[m - 2]) / (at[m - 1] - at[m - 2]) : 0.0;
    if (slope > 0) return at[m - 1] + (estimate - edge[m - 1]) / slope;
    return at[m - 1] + (estimate - edge[m - 1]);
  };
  // The lower end: the least lambda2 whose 97.5 % point reaches the
  // estimate. The upper end: the largest lambda2 whose 2.5 % point is still
  // at or below it, i.e. where the 2.5 % edge crosses it.
  low = crossing(hi);
  high = crossing(lo);
  if (high < low) high = low;
}

int defaultMultifractalFirstLag(int lastLag) {
  return lastLag >= 50 ? 10 : 1;
}

// A length of 40 gives 3, 500 gives 25, and 2000 or more gives 100. The floor of 3 is the least
// last lag that leaves three lags from lag 1 on, as the slope fit needs.
int defaultMultifractalLastLag(int length) {
  return std::max(3, std::min(100, length / 20));
}

// Regresses ln S on ln k for each order separately, with equal weight for every usable lag. An
// order with fewer than three usable lags keeps NaN.
std::vector<double> fitExponents(const StructureFunctions& sf, int first, int last, int minPairs,
                                 std::vector<int>* lagsUsed) {
  std::vector<double> out(sf.orders.size(), NAN);
  last = std::min(last, sf.maxLag);
  if (lagsUsed != nullptr) lagsUsed->clear();
  for (std::size_t o = 0; o < sf.orders.size(); ++o) {
    std::vector<double> x, y;
    for (int k = std::max(first, 1); k <= last; ++k) {
      // pairs[k - 1] belongs to lag k, so k must start at 1 or more. A lag short of pairs because
      // of gaps is left out for all orders alike.
      if (sf.pairs[static_cast<std::size_t>(k - 1)] < minPairs) continue;
      const double s = sf.value(o, k);
      // A structure function of zero, as a constant series gives, has no logarithm; the negated
      // test also rejects NaN.
      if (!(s > 0) || !std::isfinite(s)) continue;
      x.push_back(portableLog(static_cast<double>(k)));
      y.push_back(portableLog(s));
      // The lags are recorded for the first order only, so that each appears once.
      if (lagsUsed != nullptr && o == 0) lagsUsed->push_back(k);
    }
    out[o] = slopeOf(x, y);
  }
  return out;
}

std::vector<double> fitEssExponents(const StructureFunctions& sf, std::size_t reference, int first,
                                    int last, int minPairs) {
  std::vector<double> out(sf.orders.size(), NAN);
  if (reference >= sf.orders.size())
    throw std::invalid_argument("fitEssExponents: no order " + std::to_string(reference));
  last = std::min(last, sf.maxLag);
  for (std::size_t o = 0; o < sf.orders.size(); ++o) {
    std::vector<double> x, y;
    for (int k = std::max(first, 1); k <= last; ++k) {
      if (sf.pairs[static_cast<std::size_t>(k - 1)] < minPairs) continue;
      const double s = sf.value(o, k), r = sf.value(reference, k);
      if (!(s > 0) || !std::isfinite(s) || !(r > 0) || !std::isfinite(r)) continue;
      x.push_back(portableLog(r));
      y.push_back(portableLog(s));
    }
    out[o] = slopeOf(x, y);
  }
  return out;
}

SignedMeans signedMeans(std::span<const double> x, std::span<const double> orders,
                        std::span<const int> lags) {
  for (double q : orders)
    if (!oddWholeOrder(q))
      throw std::invalid_argument("signedMeans: order " + num(q) + " is not an odd whole number");
  SignedMeans out;
  out.orders.assign(orders.begin(), orders.end());
  out.lags.assign(lags.begin(), lags.end());
  const std::size_t count = lags.size();
  out.signedMean.assign(orders.size() * count, NAN);
  out.absoluteMean.assign(orders.size() * count, NAN);
  const std::size_t n = x.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (lags[i] < 1)
      throw std::invalid_argument("signedMeans: lag " + std::to_string(lags[i]) + " is below 1");
    const auto k = static_cast<std::size_t>(lags[i]);
    if (k >= n) continue;
    double sum = 0;
    std::size_t pairs = 0;
    for (std::size_t j = 0; j + k < n; ++j) {
      const double d = x[j + k] - x[j];
      if (std::isnan(d)) continue;
      sum += d;
      ++pairs;
    }
    if (pairs == 0) continue;
    const double mean = sum / static_cast<double>(pairs);
    for (std::size_t o = 0; o < orders.size(); ++o) {
      const int q = static_cast<int>(orders[o]);
      double signedSum = 0, absoluteSum = 0;
      for (std::size_t j = 0; j + k < n; ++j) {
        const double d = x[j + k] - x[j];
        if (std::isnan(d)) continue;
        if (q == 1) {
          absoluteSum += std::fabs(d);
          continue;
        }
        const double c = d - mean;
        double power = c;
        for (int p = 1; p < q; ++p)
          power *= c;
        signedSum += power;
        absoluteSum += std::fabs(power);
      }
      const double m = static_cast<double>(pairs);
      out.signedMean[o * count + i] = q == 1 ? mean : signedSum / m;
      out.absoluteMean[o * count + i] = absoluteSum / m;
    }
  }
  return out;
}

SignedOrder summariseSigned(double q, std::span<const int> lags, std::span<const double> signedMean,
                            std::span<const double> absoluteMean) {
  if (signedMean.size() != lags.size() || absoluteMean.size() != lags.size())
    throw std::invalid_argument("summariseSigned: " + std::to_string(lags.size()) + " lags but " +
                                std::to_string(signedMean.size()) + " and " +
                                std::to_string(absoluteMean.size()) + " means");
  SignedOrder s;
  s.q = q;
  int positive = 0, negative = 0;
  double ratios = 0;
  std::vector<double> lnK, lnM;
  for (std::size_t i = 0; i < lags.size(); ++i) {
    const double m = signedMean[i], a = absoluteMean[i];
    if (!std::isfinite(m) || !std::isfinite(a)) continue;  // no pair at this lag
    ++s.lags;
    positive += m > 0;
    negative += m < 0;
    if (a > 0) ratios += m / a;
    if (m != 0) {
      lnK.push_back(portableLog(static_cast<double>(lags[i])));
      lnM.push_back(portableLog(std::fabs(m)));
    }
  }
  if (s.lags == 0) {
    s.zeta = s.asymmetry = NAN;
    return s;
  }
  s.asymmetry = ratios / s.lags;
  if (positive != negative) {
    s.sign = positive > negative ? 1 : -1;
  } else if (positive > 0) {
    s.sign = s.asymmetry >= 0 ? 1 : -1;
  }
  const int holding = s.sign > 0 ? positive : s.sign < 0 ? negative : 0;
  s.share = static_cast<double>(holding) / s.lags;
  // Every lag of one sign: |M_q| is then a curve on the log scale.
  s.zeta = holding == s.lags ? slopeOf(lnK, lnM) : NAN;
  return s;
}

// The parabola has no constant term, which forces zeta(0) = 0 and lets two distinct orders
// determine it.
LogNormalFit fitLogNormal(std::span<const double> orders, std::span<const double> zeta) {
  if (orders.size() != zeta.size())
    throw std::invalid_argument("fitLogNormal: " + std::to_string(orders.size()) + " orders but " +
                                std::to_string(zeta.size()) + " exponents");
  // Normal equations of zeta = a q + c q^2 (c = -lambda2 / 2).
  double s2 = 0, s3 = 0, s4 = 0, t1 = 0, t2 = 0;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const double q = orders[i];
    if (!std::isfinite(q) || !std::isfinite(zeta[i]))
      throw std::invalid_argument("fitLogNormal: order " + num(q) + " has exponent " +
                                  num(zeta[i]) + "; both must be finite");
    s2 += q * q;
    s3 += q * q * q;
    s4 += q * q * q * q;
    t1 += q * zeta[i];
    t2 += q * q * zeta[i];
  }
  const double det = s2 * s4 - s3 * s3;
  // The determinant is zero when all non-zero orders are equal, and the limit is relative so that
  // it does not depend on their size. Orders 1 and 2 give 5 * 17 - 9 * 9 = 4, far above it.
  if (!(det > 1e-12 * s2 * s4))
    throw std::invalid_argument("fitLogNormal: needs 2 or more distinct non-zero orders");
  const double a = (t1 * s4 - t2 * s3) / det;
  const double c = (s2 * t2 - s3 * t1) / det;
  LogNormalFit fit;
  // The Hurst exponent is the fitted zeta(1) = a + c. With zeta(1) = 0.55 and zeta(2) = 1 the
  // solution is a = 0.6 and c = -0.05, hence lambda2 = 0.1 and H = 0.55.
  fit.lambda2 = -2 * c;
  fit.hurst = a + c;
  return fit;
}

// Two standard errors below the estimate, taking alpha / sqrt(k) as the error. An index of 4 from
// 100 values gives 4 * 0.8 = 3.2, so order 3 passes and order 4 is flagged. With a finite index
// and k of 4 or less the bound is not positive, and every positive order is flagged.
double tailLowerBound(const TailIndex& tail) {
  return tail.alpha * (1 - 2 / std::sqrt(static_cast<double>(tail.count)));
}

bool momentMayBeInfinite(double q, const TailIndex& tail) {
  return q >= tailLowerBound(tail);
}

void shuffledSurrogate(std::span<const double> x, std::uint64_t& state, std::span<double> out) {
  if (out.size() != x.size())
    throw std::invalid_argument("shuffledSurrogate: the output must be as long as the series");
  std::vector<double> steps;
  for (std::size_t i = 0; i + 1 < x.size(); ++i)
    if (!std::isnan(x[i]) && !std::isnan(x[i + 1])) steps.push_back(x[i + 1] - x[i]);
  Twister64 random(state);  // std::mt19937_64's sequence, faster
  for (std::size_t i = steps.size(); i > 1; --i) {
    // A uniform index in [0, i) by rejection, the same on every library.
    const std::uint64_t bound = i, limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t r;
    do
      r = random();
    while (r >= limit);
    std::swap(steps[i - 1], steps[r % bound]);
  }
  state = random();
  std::size_t next = 0;
  double value = NAN, lastPresent = NAN;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) {
      out[i] = NAN;
      continue;
    }
    if (std::isnan(value)) {
      value = x[i];  // the first present value
    } else if (std::isnan(x[i - 1])) {
      value += x[i] - lastPresent;  // the data's jump across the gap
    } else {
      value += steps[next++];
    }
    out[i] = value;
    lastPresent = x[i];
  }
}

double upperPValue(double observed, std::span<const double> simulated) {
  if (std::isnan(observed)) return NAN;
  int total = 0, above = 0;
  for (double s : simulated) {
    if (std::isnan(s)) continue;
    ++total;
    if (s >= observed) ++above;
  }
  // The observed value counts as one of the simulated ones, so the result cannot be 0: with none
  // of 99 at or above it the value is 0.01. Ties count against the observation, and an empty
  // simulation gives 1.
  return (1.0 + above) / (total + 1.0);
}

namespace {

// Refuses what the analysis cannot serve (see the header's list), before
// any work.
void checkRequest(std::span<const double> x, const MultifractalRequest& request,
                  const MultifractalOptions& options, int first, int last, double scale) {
  const int n = static_cast<int>(x.size());
  if (x.size() < 40 || x.size() > static_cast<std::size_t>(FgnSampler::kMaxIncrements))
    throw std::invalid_argument("the series must hold 40 to 2^29 values, not " +
                                std::to_string(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::isinf(x[i]))
      throw std::invalid_argument("value " + std::to_string(i) + " is infinite");
  if (request.orders.empty()) throw std::invalid_argument("no orders asked for");
  for (std::size_t i = 0; i < request.orders.size(); ++i) {
    const double q = request.orders[i];
    if (!std::isfinite(q) || !(q > 0) || belowLeastOrder(q) || q > kLargestOrder)
      throw std::invalid_argument("order " + num(q) + " is outside [" + num(kLeastOrder) + ", " +
                                  std::to_string(kLargestOrder) + "]");
    for (std::size_t j = 0; j < i; ++j) {
      if (request.orders[j] == q) throw std::invalid_argument("order " + num(q) + " is repeated");
      // Closer orders would make the log-normal fit singular to its precision.
      if (ordersTooClose(request.orders[j], q))
        throw std::invalid_argument("orders " + num(request.orders[j]) + " and " + num(q) +
                                    " are closer than " + num(kLeastOrder));
    }
  }
  if (request.firstLag < 0 || first < 1 || last < first + 2 || last >= n)
    throw std::invalid_argument("lags " + std::to_string(first) + ":" + std::to_string(last) +
                                " must satisfy 1 <= first, first + 2 <= "
                                "last < N = " +
                                std::to_string(n));
  if (request.minPairs < 1)
    throw std::invalid_argument("minPairs must be 1 or more, not " +
                                std::to_string(request.minPairs));
  if (options.resamples < 0)
    throw std::invalid_argument("resamples must be 0 or more, not " +
                                std::to_string(options.resamples));
  if (!std::isfinite(scale) || scale < 1)
    throw std::invalid_argument("the integral scale must be 1 or more, not " + num(scale));
}

// The odd whole orders of the request, for its signed means.
std::vector<double> oddOrdersOf(const MultifractalRequest& request) {
  std::vector<double> odd;
  if (!request.signedOrders) return odd;
  for (double q : request.orders)
    if (oddWholeOrder(q)) odd.push_back(q);
  if (odd.empty())
    throw std::invalid_argument(
        "signed means are of odd whole orders (1, 3, 5, 7), and none is asked for");
  return odd;
}

// The internal orders: the requested ones, then 2 and (for ess) 3 when
// they are missing.
Plan planOf(const MultifractalRequest& request, int first, int last) {
  Plan plan;
  plan.request.orders = request.orders;
  plan.request.maxLag = last;
  plan.requested = request.orders.size();
  const auto indexOf = [&](double q) {
    const auto it = std::find(plan.request.orders.begin(), plan.request.orders.end(), q);
    if (it != plan.request.orders.end())
      return static_cast<std::size_t>(it - plan.request.orders.begin());
    plan.request.orders.push_back(q);
    return plan.request.orders.size() - 1;
  };
  plan.index2 = indexOf(2.0);
  plan.index3 = request.ess ? indexOf(3.0) : plan.index2;
  plan.first = first;
  plan.last = last;
  plan.minPairs = request.minPairs;
  plan.ess = request.ess;
  return plan;
}

// One analysis under way: the series, what was asked, the plan and the
// result as it fills.
struct Analysis {
  std::span<const double> x;
  int n = 0;
  const MultifractalRequest& request;
  const MultifractalOptions& options;
  Plan plan;
  MultifractalResult result;
  bool oneOrder = false;      // one order has no curvature to measure
  StructureFunctions curves;  // the data's
  Estimates data;
  int tailCount = 0;
  std::vector<int> cumulantLags;  // the lags of the magnitudes' cumulants
  // The lags of the signed means: the fit's, or from lag 1 with the default
  // first lag (an asymmetry is largest at the smallest lags, and a sign
  // needs no scaling range).
  std::vector<int> signedLags;
  std::vector<double> oddOrders;       // of the signed means, when asked for
  std::vector<double> symmetricSteps;  // the increments and their negatives, sorted
  // |asymmetry| of each odd order on each fBm walk's noise sent through the
  // symmetric law (the signed orders' second null).
  std::vector<std::vector<double>> symmetricAsymmetry;
};

// What one simulated walk gives: its structure functions (every order is
// estimated from them once the orders to fit are known), its magnitudes and
// its tail index.
struct WalkSummary {
  StructureFunctions sf;
  MagnitudeSummary magnitudes;
  double tailAlpha = NAN;
  double marginalLambda2 = NAN;  // of the fGn mapped to the data's law (the fBm walks only)
  std::vector<double> symmetricAsymmetry;  // per odd order, on the fGn mapped to the symmetric law
};

// A set of walks at one (H, lambda2): cumulative sums of fGn of exponent H
// modulated by exp(omega) of a multifractal random walk (mrw.h) at lambda2
// (none at lambda2 = 0: fBm). zeta(q) of such a walk is q H + lambda2 q
// (2 - q) / 2 (the random walk's curve with q / 2 moved to q H).
struct WalkSet {
  double lambda2 = 0.0;
  std::vector<WalkSummary> walks;
  std::vector<bool> complete;  // gave every estimate
};

double cascadeZeta(double q, double hurst, double lambda2) {
  return mrwZeta(q, lambda2) + q * (hurst - 0.5);
}

// Shares `items` out among the usable cores, the calling thread among
// them, and tells `what` after each item the calling thread ends (with the
// count ended by every thread) and once all are ended.
void shareOut(const MultifractalOptions& options, int items, int resamples, const char* what,
              const std::function<int(int item, int thread)>& body, int threads) {
  std::atomic<int> done{0};
  int told = 0;
  runOnThreads(threads, [&](int t, const std::atomic<bool>& stop) {
    for (int i = t; i < items && !stop; i += threads) {
      done += body(i, t);
      if (t == 0 && options.progress) {
        const int now = std::min(done.load(), resamples);
        if (now > told) options.progress(what, told = now, resamples);
      }
    }
  });
  if (options.progress && told < resamples) options.progress(what, resamples, resamples);
}

int threadsFor(int items) {
  return std::clamp(platform::usableCores(), 1, std::max(items, 1));
}

// The odd orders' asymmetry of the symmetric fGn surrogate made from the
// normals `e`: mapped to the data's symmetrised law, with the data's gaps.
std::vector<double> symmetricAsymmetries(const Analysis& a, std::span<const double> e,
                                         std::vector<double>& steps, std::vector<double>& path) {
  steps.resize(e.size());
  mapToMarginal(e, a.symmetricSteps, steps);
  rebuildWalk(a.x, steps, path);
  const SignedMeans means = signedMeans(path, a.oddOrders, a.signedLags);
  const std::size_t lags = a.signedLags.size();
  std::vector<double> out;
  out.reserve(a.oddOrders.size());
  for (std::size_t i = 0; i < a.oddOrders.size(); ++i)
    out.push_back(std::fabs(summariseSigned(a.oddOrders[i], a.signedLags,
                                            std::span(means.signedMean).subspan(i * lags, lags),
                                            std::span(means.absoluteMean).subspan(i * lags, lags))
                                .asymmetry));
  return out;
}

// The walks of one set, `count` of them, two a draw; each summarised and
// with the data's gaps. The fBm set (lambda2 0) also maps each of its fGn
// noises to the data's law (`sortedSteps`, when not empty) for the
// marginal null.
void drawWalks(Analysis& a, const MagnitudeModel& model, WalkSet& set, double hurst,
               std::uint64_t seed, const char* what, const std::vector<double>& sortedSteps,
               bool full) {
  const int count = a.options.resamples;
  set.walks.assign(static_cast<std::size_t>(count), {});
  const int increments = a.n - 1;
  const FgnSampler noise(increments, hurst);
  std::unique_ptr<MrwSampler> cascade;
  if (set.lambda2 > 0) {
    cascade = std::make_unique<MrwSampler>(increments, set.lambda2, a.result.integralScale);
    a.result.clippedShare = std::max(a.result.clippedShare, cascade->clippedShare());
  }
  const int pairs = (count + 1) / 2;
  const int threads = threadsFor(pairs);
  struct Scratch {
    std::unique_ptr<FgnSampler::Workspace> noise;
    std::unique_ptr<MrwSampler::Workspace> cascade;
    std::vector<double> e[2], omega[2], path, steps, mapped;
  };
  std::vector<Scratch> scratch(static_cast<std::size_t>(threads));
  const std::vector<double> stepsOfData = sortedSteps.empty() && a.symmetricSteps.empty()
                                              ? std::vector<double>{}
                                              : presentIncrements(a.x);
  shareOut(
      a.options, pairs, count, what,
      [&](int p, int t) {
        Scratch& s = scratch[static_cast<std::size_t>(t)];
        if (!s.noise) {
          s.noise = std::make_unique<FgnSampler::Workspace>(noise);
          if (cascade) s.cascade = std::make_unique<MrwSampler::Workspace>(*cascade);
          for (int h = 0; h < 2; ++h) {
            s.e[h].resize(static_cast<std::size_t>(increments));
            s.omega[h].assign(static_cast<std::size_t>(increments), 0.0);
          }
          s.path.resize(static_cast<std::size_t>(a.n));
        }
        StandardNormal normal(pairSeed(seed, static_cast<std::uint64_t>(p)));
        noise.drawPair(normal, s.e[0], s.e[1], *s.noise);
        if (cascade) cascade->drawOmegaPair(normal, s.omega[0], s.omega[1], *s.cascade);
        int made = 0;
        for (int h = 0; h < 2 && 2 * p + h < count; ++h, ++made) {
          WalkSummary& w = set.walks[2 * static_cast<std::size_t>(p) + static_cast<std::size_t>(h)];
          double value = 0.0;
          s.path[0] = 0.0;
          // exp(omega) eight at a time, in place: omega is drawn anew each pair.
          if (cascade) portableExps(s.omega[h], s.omega[h]);
          for (int i = 0; i < increments; ++i) {
            const auto u = static_cast<std::size_t>(i);
            value += cascade ? s.e[h][u] * s.omega[h][u] : s.e[h][u];
            s.path[u + 1] = value;
          }
          applyGaps(a.x, s.path);
          w.sf = structureFunctions(s.path, a.plan.request);
          // The cumulants across scales and the tail index serve the
          // intervals of c1 and c3 and the tail rule: the fitted cascade's
          // walks alone.
          if (full) {
            w.magnitudes = summariseMagnitudes(s.path, model, a.cumulantLags);
            const std::vector<double> sample = tailSample(s.path);
            if (static_cast<int>(sample.size()) > a.tailCount)
              w.tailAlpha = hillEstimate(sample, a.tailCount).alpha;
          } else {
            w.magnitudes.correlation = model.fit(excessMagnitudeCovariance(s.path, model.taus()));
          }
          if (!sortedSteps.empty()) {
            s.steps.resize(stepsOfData.size());
            mapToMarginal(std::span(s.e[h]).first(stepsOfData.size()), sortedSteps, s.steps);
            rebuildWalk(a.x, s.steps, s.path);
            w.marginalLambda2 = model.fit(excessMagnitudeCovariance(s.path, model.taus())).lambda2;
          }
          if (!a.symmetricSteps.empty() && set.lambda2 == 0)
            w.symmetricAsymmetry = symmetricAsymmetries(
                a, std::span(s.e[h]).first(stepsOfData.size()), s.steps, s.path);
        }
        return made;
      },
      threads);
}

// The magnitudes' lambda2 of `count` shuffled surrogates.
std::vector<double> shuffledLambdas(Analysis& a, const MagnitudeModel& model, std::uint64_t seed) {
  const int count = a.options.resamples;
  std::vector<double> out(static_cast<std::size_t>(count), NAN);
  const int threads = threadsFor(count);
  std::vector<std::vector<double>> paths(static_cast<std::size_t>(threads),
                                         std::vector<double>(static_cast<std::size_t>(a.n)));
  shareOut(
      a.options, count, count, kShuffledBootstrap,
      [&](int r, int t) {
        std::uint64_t state = pairSeed(seed, static_cast<std::uint64_t>(r));
        std::vector<double>& path = paths[static_cast<std::size_t>(t)];
        shuffledSurrogate(a.x, state, path);
        out[static_cast<std::size_t>(r)] =
            model.fit(excessMagnitudeCovariance(path, model.taus())).lambda2;
        return 1;
      },
      threads);
  return out;
}

// Which orders may have infinite moments under the tail index, the
// warnings that say so, and the orders the intermittency fit takes. With
// walks, an order is flagged only when the data's tail is also heavier
// than 97.5 % of the walks' (a cascade's magnitudes have every moment, and
// their tail index at a finite length is what the walks show).
void judgeTails(Analysis& a, const WalkSet* walks) {
  MultifractalResult& result = a.result;
  Plan& plan = a.plan;
  bool explained = false;
  if (walks != nullptr) {
    std::vector<double> alphas;
    for (const WalkSummary& w : walks->walks)
      if (std::isfinite(w.tailAlpha)) alphas.push_back(w.tailAlpha);
    if (alphas.size() >= 2) {
      std::sort(alphas.begin(), alphas.end());
      result.tailQuantile = quantileOfSorted(alphas, kLowerQuantile);
      explained = result.tail.alpha >= result.tailQuantile;
    }
  }
  for (std::size_t i = 0; i < plan.requested; ++i) {
    OrderExponent& o = result.orders[i];
    o.q = a.request.orders[i];
    o.momentMayBeInfinite =
        a.options.tailGuard && !explained && momentMayBeInfinite(o.q, result.tail);
    if (!o.momentMayBeInfinite) plan.fitted.push_back(i);
  }
  const std::size_t needed = std::min<std::size_t>(3, plan.requested);
  // One order has no curvature to measure: its exponent and interval only,
  // with no intermittency, and nothing for the tails to withhold.
  a.oneOrder = plan.requested < 2;
  result.heavyTails = !a.oneOrder && plan.fitted.size() < std::max<std::size_t>(needed, 2);
  std::vector<std::size_t> flagged;
  for (std::size_t i = 0; i < plan.requested; ++i)
    if (result.orders[i].momentMayBeInfinite) flagged.push_back(i);
  const std::string walksWords =
      std::isfinite(result.tailQuantile)
          ? " and below " + num(result.tailQuantile) +
                ", what 97.5 % of the multifractal random walks of the fitted lambda2 show"
          : "";
  if (!flagged.empty()) {
    std::string list;
    for (std::size_t i : flagged)
      list += (list.empty() ? "" : ", ") + num(a.request.orders[i]);
    const bool one = flagged.size() == 1;
    result.warnings.push_back(
        {"moment",
         (one ? "order " + list + " is" : "orders " + list + " are") + " at or above " +
             num(tailLowerBound(result.tail)) + ", the lower bound of the increments' tail index " +
             num(result.tail.alpha) + " (Hill, k = " + std::to_string(a.tailCount) + ")" +
             walksWords + ": " + (one ? "its moment" : "their moments") + " may be infinite, so " +
             (one ? "its exponent and interval are" : "their exponents and intervals are") +
             " flagged and left out of the intermittency fit"});
  }
  if (result.heavyTails) {
    result.warnings.push_back(
        {"heavy-tails", "the increments' tail index " + num(result.tail.alpha) +
                            " leaves fewer than " +
                            std::to_string(std::max<std::size_t>(needed, 2)) +
                            " of the requested orders with finite moments: a heavy-tailed walk "
                            "bends zeta(q) as a multifractal would, so no intermittency of the "
                            "orders is reported (the magnitudes' lambda2 and the test need no "
                            "moment)"});
    plan.fitted.clear();
    for (std::size_t i = 0; i < plan.requested; ++i)
      plan.fitted.push_back(i);  // for the resamples' lambda2 only
  }
}

// The data's own estimates: each order's exponent, its curve as fitted and
// its line's intercept, and the intermittency.
void estimateData(Analysis& a) {
  MultifractalResult& result = a.result;
  a.data = estimateOf(a.curves, a.plan, &result.lags);
  for (std::size_t i = 0; i < a.plan.requested; ++i) {
    OrderExponent& o = result.orders[i];
    o.zeta = a.data.zeta[i];
    // The curve as fitted: the lags of the fit keep their logarithm, the
    // others (too few pairs, or no positive value) are NaN.
    o.lnStructure.assign(static_cast<std::size_t>(a.plan.last), NAN);
    double sx = 0, sy = 0;
    int fittedLags = 0;
    for (int k = 1; k <= a.plan.last; ++k) {
      const double s = a.curves.value(i, k);
      if (a.curves.pairs[static_cast<std::size_t>(k - 1)] < a.request.minPairs || !(s > 0) ||
          !std::isfinite(s))
        continue;
      const double y = portableLog(s);
      o.lnStructure[static_cast<std::size_t>(k - 1)] = y;
      if (k < a.plan.first) continue;
      sx += portableLog(static_cast<double>(k));
      sy += y;
      ++fittedLags;
    }
    o.intercept = fittedLags > 0 ? (sy - o.zeta * sx) / fittedLags : NAN;
    o.fitted = !result.heavyTails && !a.oneOrder && !o.momentMayBeInfinite;
    o.ess = a.request.ess ? a.data.ess[i] : NAN;
    o.ciLow = o.ciHigh = o.essLow = o.essHigh = NAN;
  }
  result.logNormalH = result.heavyTails ? NAN : a.data.logNormalH;
  result.lambda2 = result.heavyTails ? NAN : a.data.lambda2;
  result.lambda2Low = result.lambda2High = result.pValue = NAN;
  result.pValueFbm = result.pValueShuffled = NAN;
}

// The data's own signed means, over the lags of the exponents' fits.
void summariseSignedOrders(Analysis& a, const std::vector<double>& oddOrders) {
  MultifractalResult& result = a.result;
  const SignedMeans means = signedMeans(a.x, oddOrders, a.signedLags);
  const std::size_t count = a.signedLags.size();
  for (std::size_t i = 0; i < oddOrders.size(); ++i)
    result.signedOrders.push_back(summariseSigned(
        oddOrders[i], a.signedLags, std::span(means.signedMean).subspan(i * count, count),
        std::span(means.absoluteMean).subspan(i * count, count)));
}

// The signed orders' test: |asymmetry| among random-sign surrogates (the
// increments' sizes and their dependence kept, their signs fair coins); a
// sign that is not significant at kNullLevel is reported as 0.
void testSignedOrders(Analysis& a, const std::vector<double>& oddOrders, std::uint64_t seed) {
  MultifractalResult& result = a.result;
  const int count = a.options.resamples;
  const std::size_t lags = a.signedLags.size();
  std::vector<std::vector<double>> asymmetry(oddOrders.size(),
                                             std::vector<double>(static_cast<std::size_t>(count)));
  const int threads = threadsFor(count);
  std::vector<std::vector<double>> paths(static_cast<std::size_t>(threads),
                                         std::vector<double>(static_cast<std::size_t>(a.n)));
  shareOut(
      a.options, count, count, kSignBootstrap,
      [&](int r, int t) {
        std::uint64_t state = pairSeed(seed, static_cast<std::uint64_t>(r));
        std::vector<double>& path = paths[static_cast<std::size_t>(t)];
        randomSignSurrogate(a.x, state, path);
        const SignedMeans means = signedMeans(path, oddOrders, a.signedLags);
        for (std::size_t i = 0; i < oddOrders.size(); ++i)
          asymmetry[i][static_cast<std::size_t>(r)] =
              std::fabs(summariseSigned(oddOrders[i], a.signedLags,
                                        std::span(means.signedMean).subspan(i * lags, lags),
                                        std::span(means.absoluteMean).subspan(i * lags, lags))
                            .asymmetry);
        return 1;
      },
      threads);
  for (std::size_t i = 0; i < oddOrders.size(); ++i) {
    SignedOrder& s = result.signedOrders[i];
    // Random signs keep the volatility but not the linear correlations,
    // which widen the spread of a persistent series' signed means; the
    // symmetric fGn keeps those but not the volatility: a sign is claimed
    // only against both (the larger p-value).
    s.pValue = upperPValue(std::fabs(s.asymmetry), asymmetry[i]);
    if (i < a.symmetricAsymmetry.size())
      s.pValue = std::max(s.pValue, upperPValue(std::fabs(s.asymmetry), a.symmetricAsymmetry[i]));
    if (!(s.pValue <= kNullLevel)) {
      s.sign = 0;
      s.zeta = NAN;
    }
  }
}

// Past sqrt(2 / lambda2) a sample moment is ruled by its largest terms.
void warnOfLinearisation(Analysis& a) {
  if (a.result.heavyTails || !(a.data.lambda2 > 0)) return;
  double qMax = 0;
  for (std::size_t i : a.plan.fitted)
    qMax = std::max(qMax, a.plan.request.orders[i]);
  const double critical = std::sqrt(2 / a.data.lambda2);
  if (qMax > critical)
    a.result.warnings.push_back(
        {"linearisation", "order " + num(qMax) + " is above sqrt(2 / lambda2) = " + num(critical) +
                              ": a sample moment of that order is dominated "
                              "by its largest terms and its exponent is biased towards a line"});
}

// The walks' estimates now that the orders to fit are known: the deviations
// of the exponents from the walks' truth, and each walk's lambda2.
struct SetEstimates {
  std::vector<Estimates> estimates;
  std::vector<bool> complete;
};

SetEstimates estimatesOf(const Analysis& a, const WalkSet& set) {
  SetEstimates out;
  for (const WalkSummary& w : set.walks) {
    Estimates e = estimateOf(w.sf, a.plan, nullptr);
    bool complete = a.oneOrder || std::isfinite(e.lambda2);
    for (std::size_t i = 0; i < a.plan.request.orders.size(); ++i)
      complete = complete && std::isfinite(e.zeta[i]);
    out.complete.push_back(complete);
    out.estimates.push_back(std::move(e));
  }
  return out;
}

// The exponents' deviations from the walks' truth, pooled over the sets.
void addDeviations(const Analysis& a, const WalkSet& set, const SetEstimates& e, double hurst,
                   std::vector<std::vector<double>>& zetaDev,
                   std::vector<std::vector<double>>& essDev) {
  const double truth3 = cascadeZeta(3, hurst, set.lambda2);
  for (std::size_t r = 0; r < set.walks.size(); ++r) {
    if (!e.complete[r]) continue;
    for (std::size_t i = 0; i < a.plan.request.orders.size(); ++i) {
      const double q = a.plan.request.orders[i], truth = cascadeZeta(q, hurst, set.lambda2);
      zetaDev[i].push_back(e.estimates[r].zeta[i] - truth);
      if (a.plan.ess) essDev[i].push_back(e.estimates[r].ess[i] - truth / truth3);
    }
  }
}

BeltPoint orderBeltPoint(const WalkSet& set, const SetEstimates& e) {
  BeltPoint point{set.lambda2, {}};
  for (std::size_t r = 0; r < set.walks.size(); ++r)
    if (e.complete[r]) point.estimates.push_back(e.estimates[r].lambda2);
  return point;
}

BeltPoint magnitudeBeltPoint(const WalkSet& set) {
  BeltPoint point{set.lambda2, {}};
  for (const WalkSummary& w : set.walks)
    if (std::isfinite(w.magnitudes.correlation.lambda2))
      point.estimates.push_back(w.magnitudes.correlation.lambda2);
  return point;
}

// The magnitudes' intervals: lambda2 by the belt, c1 and c3 by the basic
// interval from the walks at the fitted lambda2, T by the basic interval
// of ln T.
void magnitudeIntervals(Analysis& a, const std::vector<const WalkSet*>& sets, double hurst) {
  MagnitudeResult& m = a.result.magnitudes;
  std::vector<BeltPoint> belt;
  belt.reserve(sets.size());
  for (const WalkSet* set : sets)
    belt.push_back(magnitudeBeltPoint(*set));
  beltInterval(m.lambda2, belt, m.lambda2Low, m.lambda2High);
  const WalkSet& fitted = *sets[1];
  std::vector<double> c1, c3, lnT;
  const double lnScale = portableLog(a.result.integralScale);
  for (const WalkSummary& w : fitted.walks) {
    c1.push_back(w.magnitudes.slopes.c1 - (hurst + fitted.lambda2));
    c3.push_back(w.magnitudes.slopes.c3);
    const double t = w.magnitudes.correlation.integralScale;
    lnT.push_back(std::isfinite(t) ? portableLog(t) - lnScale : NAN);
  }
  basicInterval(m.c1, c1, m.c1Low, m.c1High);
  basicInterval(m.c3, c3, m.c3Low, m.c3High);
  double lo = NAN, hi = NAN;
  // Walks without a cascade (lambda2 0) have no integral scale to show.
  if (std::isfinite(m.integralScale) && fitted.lambda2 > 0)
    basicInterval(portableLog(m.integralScale), lnT, lo, hi);
  m.integralScaleLow = std::isfinite(lo) ? portableExp(std::min(lo, 700.0)) : NAN;
  m.integralScaleHigh = std::isfinite(hi) ? portableExp(std::min(hi, 700.0)) : NAN;
}

// The test: the magnitudes' lambda2 against each null; the claim needs
// every null to reject and the correlations not to fall off as a short
// memory's do.
void testNulls(Analysis& a, const WalkSet& fbm, const std::vector<double>& shuffled) {
  MultifractalResult& result = a.result;
  const double observed = result.magnitudes.lambda2;
  std::vector<double> fbmStat, marginal;
  for (const WalkSummary& w : fbm.walks) {
    fbmStat.push_back(w.magnitudes.correlation.lambda2);
    marginal.push_back(w.marginalLambda2);
  }
  const auto count = [](const std::vector<double>& v) {
    return static_cast<int>(
        std::count_if(v.begin(), v.end(), [](double d) { return !std::isnan(d); }));
  };
  result.pValueFbm = upperPValue(observed, fbmStat);
  result.nulls.push_back({kFbmNull, result.pValueFbm, count(fbmStat)});
  if (a.options.shuffledTest) {
    result.pValueShuffled = upperPValue(observed, shuffled);
    result.resamplesShuffled = count(shuffled);
    result.nulls.push_back({kShuffledNull, result.pValueShuffled, result.resamplesShuffled});
    result.nulls.push_back({kMarginalNull, upperPValue(observed, marginal), count(marginal)});
  }
  result.pValue = NAN;
  const NullTest* largest = nullptr;
  for (const NullTest& t : result.nulls)
    if (largest == nullptr || !(t.pValue <= largest->pValue)) largest = &t;
  if (largest != nullptr) result.pValue = largest->pValue;
  if (largest != nullptr && !(largest->pValue <= kNullLevel)) result.held = largest->name;
  result.claimed = result.pValue <= kNullLevel && !result.magnitudes.shortMemory;
}

// The bootstraps: the walks (fBm at the data's H, the cascade at the
// magnitudes' lambda2 and a second one above it), the surrogates, and what
// each interval and test takes of them.
void resample(Analysis& a, const MagnitudeModel& model) {
  MultifractalResult& result = a.result;
  const MultifractalOptions& options = a.options;
  const double hurst = result.hurst;
  const double simulated =
      std::clamp(std::isfinite(result.magnitudes.lambda2) ? result.magnitudes.lambda2 : 0.0, 0.0,
                 kLargestSimulated);
  result.walkHurst = hurst;
  result.walkLambda2 = simulated;
  std::vector<double> sortedSteps;
  if (options.test && options.shuffledTest) {
    sortedSteps = presentIncrements(a.x);
    std::sort(sortedSteps.begin(), sortedSteps.end());
  }
  WalkSet cascade, fbm, second;
  cascade.lambda2 = simulated;
  drawWalks(a, model, cascade, hurst, mixBits(options.seed ^ 0x1), kMrwBootstrap, {}, true);
  fbm.lambda2 = 0.0;
  drawWalks(a, model, fbm, hurst, mixBits(options.seed ^ 0x2), kFbmBootstrap, sortedSteps, false);
  if (!a.symmetricSteps.empty()) {
    a.symmetricAsymmetry.assign(a.oddOrders.size(), {});
    for (const WalkSummary& w : fbm.walks)
      for (std::size_t i = 0; i < w.symmetricAsymmetry.size(); ++i)
        a.symmetricAsymmetry[i].push_back(w.symmetricAsymmetry[i]);
  }
  // A second cascade well above the first, so that the belts' upper edges
  // are interpolated where the estimate is small.
  std::vector<double> sorted;
  for (const WalkSummary& w : cascade.walks)
    if (std::isfinite(w.magnitudes.correlation.lambda2))
      sorted.push_back(w.magnitudes.correlation.lambda2);
  double spread = 0;
  if (sorted.size() >= 2) {
    std::sort(sorted.begin(), sorted.end());
    spread = quantileOfSorted(sorted, kUpperQuantile) - quantileOfSorted(sorted, kLowerQuantile);
  }
  second.lambda2 = std::min(kLargestSimulated,
                            std::max({2 * simulated, simulated + spread, kSmallestSecondPoint}));
  drawWalks(a, model, second, hurst, mixBits(options.seed ^ 0x3), kSecondMrwBootstrap, {}, false);
  std::vector<double> shuffled;
  if (options.test && options.shuffledTest)
    shuffled = shuffledLambdas(a, model, mixBits(options.seed ^ 0x4));

  judgeTails(a, &cascade);
  estimateData(a);
  const SetEstimates eCascade = estimatesOf(a, cascade), eFbm = estimatesOf(a, fbm),
                     eSecond = estimatesOf(a, second);
  result.resamplesMrw =
      static_cast<int>(std::count(eCascade.complete.begin(), eCascade.complete.end(), true));
  result.resamplesFbm =
      static_cast<int>(std::count(eFbm.complete.begin(), eFbm.complete.end(), true));
  const std::size_t orders = a.plan.request.orders.size();
  std::vector<std::vector<double>> zetaDev(orders), essDev(orders);
  addDeviations(a, cascade, eCascade, hurst, zetaDev, essDev);
  if (options.pooledExponents) addDeviations(a, second, eSecond, hurst, zetaDev, essDev);
  for (std::size_t i = 0; i < a.plan.requested; ++i) {
    OrderExponent& o = result.orders[i];
    basicInterval(o.zeta, zetaDev[i], o.ciLow, o.ciHigh);
    if (a.request.ess) basicInterval(o.ess, essDev[i], o.essLow, o.essHigh);
  }
  if (!result.heavyTails && !a.oneOrder) {
    beltInterval(result.lambda2,
                 {orderBeltPoint(fbm, eFbm), orderBeltPoint(cascade, eCascade),
                  orderBeltPoint(second, eSecond)},
                 result.lambda2Low, result.lambda2High);
  }
  magnitudeIntervals(a, {&fbm, &cascade, &second}, hurst);
  if (options.test) testNulls(a, fbm, shuffled);
  const int fewest =
      std::min(result.resamplesMrw, a.oneOrder ? options.resamples : result.resamplesFbm);
  if (fewest < options.resamples)
    result.warnings.push_back(
        {"resamples", std::to_string(options.resamples - fewest) +
                          " resamples gave no estimate (too few usable lags) and were dropped"});
}

}  // namespace

MultifractalResult analyseMultifractal(std::span<const double> x,
                                       const MultifractalRequest& request,
                                       const MultifractalOptions& options) {
  const int n = static_cast<int>(x.size());
  const int last = request.lastLag == 0 ? defaultMultifractalLastLag(n) : request.lastLag;
  const int first = request.firstLag == 0 ? defaultMultifractalFirstLag(last) : request.firstLag;
  const double scale = options.integralScale == 0 ? static_cast<double>(n) : options.integralScale;
  checkRequest(x, request, options, first, last, scale);
  const std::vector<double> oddOrders = oddOrdersOf(request);

  Analysis a{x,  n,  request, options, planOf(request, first, last), {}, false, {}, {}, 0, {},
             {}, {}, {},      {}};
  MultifractalResult& result = a.result;
  result.length = n;
  result.firstLag = first;
  result.lastLag = last;
  result.integralScale = scale;
  // Heavy tails: Hill's estimate of the increments' tail index.
  std::vector<double> sample = tailSample(x);
  a.tailCount = options.tailCount == 0 ? defaultTailCount(sample.size()) : options.tailCount;
  result.tail = hillEstimate(std::move(sample), a.tailCount);
  result.orders.resize(a.plan.requested);
  // The data's structure functions and zeta(2), the H of every walk.
  a.curves = structureFunctions(x, a.plan.request);
  {
    std::vector<int> lags;
    const std::vector<double> zeta = fitExponents(a.curves, first, last, request.minPairs, &lags);
    if (lags.size() < 3)
      throw std::invalid_argument("fewer than 3 lags in " + std::to_string(first) + ":" +
                                  std::to_string(last) + " have " +
                                  std::to_string(request.minPairs) + " pairs without a gap");
    if (!std::isfinite(zeta[a.plan.index2]))
      throw std::invalid_argument("the second-order exponent cannot be fitted");
    result.zeta2 = zeta[a.plan.index2];
    result.hurst = std::clamp(result.zeta2 / 2, 0.01, 0.99);
  }
  // The magnitudes: their covariance over lags 1 to N / 20 (at least the
  // orders' last lag), their cumulants over the orders' lags, about five a
  // decade.
  const int lastTau = std::min(n - 2, std::max(last, n / 20));
  const MagnitudeModel model(n - 1, magnitudeLags(lastTau));
  for (int k : magnitudeLags(last))
    if (k >= first && (a.cumulantLags.empty() || k >= a.cumulantLags.back() * 3 / 2 || k == last))
      a.cumulantLags.push_back(k);
  {
    const MagnitudeSummary m = summariseMagnitudes(x, model, a.cumulantLags);
    MagnitudeResult& r = result.magnitudes;
    r.lambda2 = m.correlation.lambda2;
    r.integralScale = m.correlation.integralScale;
    r.memoryTime = m.correlation.memoryTime;
    r.shortMemory = m.correlation.shortMemory;
    r.c1 = m.slopes.c1;
    r.c2 = m.slopes.c2;
    r.c3 = m.slopes.c3;
    r.lastTau = model.taus().back();
  }
  if (request.signedOrders) {
    // The lags of the fit, or from lag 1 with the default first lag.
    for (int k = request.firstLag == 0 ? 1 : first; k <= last; ++k)
      if (a.curves.pairs[static_cast<std::size_t>(k - 1)] >= request.minPairs)
        a.signedLags.push_back(k);
    a.oddOrders = oddOrders;
    if (options.resamples > 0) {
      const std::vector<double> steps = presentIncrements(x);
      for (double d : steps) {
        a.symmetricSteps.push_back(d);
        a.symmetricSteps.push_back(-d);
      }
      std::sort(a.symmetricSteps.begin(), a.symmetricSteps.end());
    }
  }
  if (options.resamples > 0) {
    resample(a, model);
  } else {
    judgeTails(a, nullptr);
    estimateData(a);
  }
  if (request.signedOrders) {
    summariseSignedOrders(a, oddOrders);
    if (options.resamples > 0) testSignedOrders(a, oddOrders, mixBits(options.seed ^ 0x5));
  }
  warnOfLinearisation(a);
  return std::move(a.result);
}

}  // namespace lagsf::stats
