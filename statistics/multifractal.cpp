// Exponents, intermittency and the multifractality test. See multifractal.h.
#include "statistics/multifractal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "statistics/constants.h"
#include "statistics/fgn.h"
#include "statistics/least_squares.h"
#include "statistics/mrw.h"
#include "statistics/summary.h"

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

Estimates estimate(std::span<const double> x, const Plan& plan, std::vector<int>* lags,
                   StructureFunctions* kept = nullptr) {
  StructureFunctions sf = structureFunctions(x, plan.request);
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
  if (kept != nullptr) *kept = std::move(sf);
  return e;
}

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

int defaultMultifractalLastLag(int length) {
  return std::max(3, std::min(100, length / 20));
}

std::vector<double> fitExponents(const StructureFunctions& sf, int first, int last, int minPairs,
                                 std::vector<int>* lagsUsed) {
  std::vector<double> out(sf.orders.size(), NAN);
  last = std::min(last, sf.maxLag);
  if (lagsUsed != nullptr) lagsUsed->clear();
  for (std::size_t o = 0; o < sf.orders.size(); ++o) {
    std::vector<double> x, y;
    for (int k = std::max(first, 1); k <= last; ++k) {
      if (sf.pairs[static_cast<std::size_t>(k - 1)] < minPairs) continue;
      const double s = sf.value(o, k);
      if (!(s > 0) || !std::isfinite(s)) continue;
      x.push_back(portableLog(static_cast<double>(k)));
      y.push_back(portableLog(s));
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
  if (!(det > 1e-12 * s2 * s4))
    throw std::invalid_argument("fitLogNormal: needs 2 or more distinct non-zero orders");
  const double a = (t1 * s4 - t2 * s3) / det;
  const double c = (s2 * t2 - s3 * t1) / det;
  LogNormalFit fit;
  fit.lambda2 = -2 * c;
  fit.hurst = a + c;
  return fit;
}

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
  std::mt19937_64 random(state);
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
  return (1.0 + above) / (total + 1.0);
}

namespace {

// Refuses what the analysis cannot serve (see the header's list), before
// any work.
void checkRequest(std::span<const double> x, const MultifractalRequest& request,
                  const MultifractalOptions& options, int last, double scale) {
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
  if (request.firstLag < 1 || last < request.firstLag + 2 || last >= n)
    throw std::invalid_argument("lags " + std::to_string(request.firstLag) + ":" +
                                std::to_string(last) +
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
Plan planOf(const MultifractalRequest& request, int last) {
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
  plan.first = request.firstLag;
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
  bool oneOrder = false;  // one order has no curvature to measure
  Estimates data;
};

// Which orders may have infinite moments under the tail index, the
// warnings that say so, and the orders the intermittency fit takes.
void judgeTails(Analysis& a, int tailCount) {
  MultifractalResult& result = a.result;
  Plan& plan = a.plan;
  for (std::size_t i = 0; i < plan.requested; ++i) {
    OrderExponent& o = result.orders[i];
    o.q = a.request.orders[i];
    o.momentMayBeInfinite = a.options.tailGuard && momentMayBeInfinite(o.q, result.tail);
    if (!o.momentMayBeInfinite) plan.fitted.push_back(i);
  }
  const std::size_t needed = std::min<std::size_t>(3, plan.requested);
  // One order has no curvature to measure: its exponent and interval only,
  // with no intermittency or test, and nothing for the tails to withhold.
  a.oneOrder = plan.requested < 2;
  result.heavyTails = !a.oneOrder && plan.fitted.size() < std::max<std::size_t>(needed, 2);
  std::vector<std::size_t> flagged;
  for (std::size_t i = 0; i < plan.requested; ++i)
    if (result.orders[i].momentMayBeInfinite) flagged.push_back(i);
  if (!flagged.empty()) {
    std::string list;
    for (std::size_t i : flagged)
      list += (list.empty() ? "" : ", ") + num(a.request.orders[i]);
    const bool one = flagged.size() == 1;
    result.warnings.push_back(
        {"moment",
         (one ? "order " + list + " is" : "orders " + list + " are") + " at or above " +
             num(tailLowerBound(result.tail)) + ", the lower bound of the increments' tail index " +
             num(result.tail.alpha) + " (Hill, k = " + std::to_string(tailCount) +
             "): " + (one ? "its moment" : "their moments") + " may be infinite, so " +
             (one ? "its exponent and interval are" : "their exponents and intervals are") +
             " flagged and left out of the intermittency fit"});
  }
  if (result.heavyTails) {
    result.warnings.push_back(
        {"heavy-tails", "the increments' tail index " + num(result.tail.alpha) +
                            " leaves fewer than " +
                            std::to_string(std::max<std::size_t>(needed, 2)) +
                            " of the requested orders with finite moments: a heavy-tailed walk "
                            "bends zeta(q) as a multifractal would, so no intermittency or "
                            "multifractality test is reported"});
    plan.fitted.clear();
    for (std::size_t i = 0; i < plan.requested; ++i)
      plan.fitted.push_back(i);  // for the simulation's lambda2 only
  }
}

// The data's own estimates: each order's exponent, its curve as fitted and
// its line's intercept, the intermittency, and zeta(2) for the fBm test.
void estimateData(Analysis& a) {
  MultifractalResult& result = a.result;
  StructureFunctions curves;
  a.data = estimate(a.x, a.plan, &result.lags, &curves);
  if (result.lags.size() < 3)
    throw std::invalid_argument("fewer than 3 lags in " + std::to_string(a.request.firstLag) + ":" +
                                std::to_string(a.plan.last) + " have " +
                                std::to_string(a.request.minPairs) + " pairs without a gap");
  const double zeta2 = a.data.zeta[a.plan.index2];
  if (!std::isfinite(zeta2))
    throw std::invalid_argument("the second-order exponent cannot be fitted");
  result.zeta2 = zeta2;
  result.hurst = std::clamp(zeta2 / 2, 0.01, 0.99);
  for (std::size_t i = 0; i < a.plan.requested; ++i) {
    OrderExponent& o = result.orders[i];
    o.zeta = a.data.zeta[i];
    // The curve as fitted: the lags of the fit keep their logarithm, the
    // others (too few pairs, or no positive value) are NaN.
    o.lnStructure.assign(static_cast<std::size_t>(a.plan.last), NAN);
    double sx = 0, sy = 0;
    int fittedLags = 0;
    for (int k = 1; k <= a.plan.last; ++k) {
      const double s = curves.value(i, k);
      if (curves.pairs[static_cast<std::size_t>(k - 1)] < a.request.minPairs || !(s > 0) ||
          !std::isfinite(s))
        continue;
      const double y = portableLog(s);
      o.lnStructure[static_cast<std::size_t>(k - 1)] = y;
      if (k < a.request.firstLag) continue;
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
  const SignedMeans means = signedMeans(a.x, oddOrders, result.lags);
  const std::size_t count = result.lags.size();
  for (std::size_t i = 0; i < oddOrders.size(); ++i)
    result.signedOrders.push_back(summariseSigned(
        oddOrders[i], result.lags, std::span(means.signedMean).subspan(i * count, count),
        std::span(means.absoluteMean).subspan(i * count, count)));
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

// The bootstraps of one analysis: the MRW points of the belt (with the
// deviations of the exponents behind their intervals), fBm at the data's H
// (the test's null and the belt's point at 0) and the shuffled surrogates.
class Bootstraps {
 public:
  explicit Bootstraps(Analysis& a)
      : a_(a),
        orders_(a.plan.request.orders.size()),
        scale_(a.result.integralScale),
        zetaDev_(orders_),
        essDev_(orders_) {}

  // The MRW at `lambda2`: the belt's point there, and with `exponents` the
  // deviations of the resampled exponents from the simulated truth.
  BeltPoint mrw(double lambda2, std::uint64_t seed, bool exponents, const char* what) {
    MrwSampler sampler(a_.n - 1, lambda2, scale_);
    a_.result.clippedShare = std::max(a_.result.clippedShare, sampler.clippedShare());
    StandardNormal normal(seed);
    std::vector<double> path(static_cast<std::size_t>(a_.n));
    BeltPoint point{lambda2, {}};
    const double truth3 = mrwZeta(3, lambda2);
    for (int r = 0; r < a_.options.resamples; ++r) {
      sampler.drawWalk(normal, path);
      applyGaps(a_.x, path);
      const Estimates e = estimate(path, a_.plan, nullptr);
      bool complete = a_.oneOrder || std::isfinite(e.lambda2);
      for (std::size_t i = 0; i < orders_; ++i)
        complete = complete && std::isfinite(e.zeta[i]);
      if (complete) {
        for (std::size_t i = 0; exponents && i < orders_; ++i) {
          const double q = a_.plan.request.orders[i];
          zetaDev_[i].push_back(e.zeta[i] - mrwZeta(q, lambda2));
          if (a_.plan.ess) essDev_[i].push_back(e.ess[i] - mrwZeta(q, lambda2) / truth3);
        }
        point.estimates.push_back(e.lambda2);
      }
      told(what, r + 1);
    }
    return point;
  }

  // fBm at the data's H: the lambda2 estimates of its walks, the belt's
  // point at 0.
  BeltPoint fbm() {
    FgnSampler sampler(a_.n - 1, a_.result.hurst);
    StandardNormal normal(a_.options.seed + 1);
    std::vector<double> noise[2] = {std::vector<double>(static_cast<std::size_t>(a_.n - 1)),
                                    std::vector<double>(static_cast<std::size_t>(a_.n - 1))};
    std::vector<double> path(static_cast<std::size_t>(a_.n));
    BeltPoint point{0.0, {}};
    for (int r = 0; r < a_.options.resamples; ++r) {
      if (r % 2 == 0) sampler.drawPair(normal, noise[0], noise[1]);
      const std::vector<double>& steps = noise[r % 2];
      path[0] = 0.0;
      for (int i = 1; i < a_.n; ++i)
        path[static_cast<std::size_t>(i)] =
            path[static_cast<std::size_t>(i - 1)] + steps[static_cast<std::size_t>(i - 1)];
      applyGaps(a_.x, path);
      const Estimates e = estimate(path, a_.plan, nullptr);
      if (std::isfinite(e.lambda2)) point.estimates.push_back(e.lambda2);
      told(kFbmBootstrap, r + 1);
    }
    return point;
  }

  // The lambda2 estimates of the shuffled surrogates.
  std::vector<double> shuffled() {
    std::uint64_t state = a_.options.seed + 2;
    std::vector<double> path(static_cast<std::size_t>(a_.n)), lambdas;
    for (int r = 0; r < a_.options.resamples; ++r) {
      shuffledSurrogate(a_.x, state, path);
      const Estimates e = estimate(path, a_.plan, nullptr);
      if (std::isfinite(e.lambda2)) lambdas.push_back(e.lambda2);
      told(kShuffledBootstrap, r + 1);
    }
    return lambdas;
  }

  const std::vector<double>& zetaDeviations(std::size_t i) const { return zetaDev_[i]; }
  const std::vector<double>& essDeviations(std::size_t i) const { return essDev_[i]; }

 private:
  // After each resample, whether it gave an estimate or not.
  void told(const char* what, int done) const {
    if (a_.options.progress) a_.options.progress(what, done, a_.options.resamples);
  }

  Analysis& a_;
  std::size_t orders_;
  double scale_;
  // Deviations of the resampled exponents from the simulated truth.
  std::vector<std::vector<double>> zetaDev_, essDev_;
};

// The test of lambda2 = 0 against fBm (and, on request, the shuffled
// surrogates), and the belt's interval of lambda2 from its three points.
void testAndBelt(Analysis& a, Bootstraps& boot, std::vector<BeltPoint>& belt, double simulated) {
  MultifractalResult& result = a.result;
  const MultifractalOptions& options = a.options;
  {
    BeltPoint point = boot.fbm();
    result.resamplesFbm = static_cast<int>(point.estimates.size());
    if (options.test) result.pValueFbm = upperPValue(result.lambda2, point.estimates);
    belt.push_back(std::move(point));
  }
  // A second MRW point well above the first, so that the belt's upper
  // edge is interpolated where the estimate is small.
  std::vector<double> sorted = belt[0].estimates;
  double spread = 0;
  if (sorted.size() >= 2) {
    std::sort(sorted.begin(), sorted.end());
    spread = quantileOfSorted(sorted, kUpperQuantile) - quantileOfSorted(sorted, kLowerQuantile);
  }
  const double upper = std::min(
      kLargestSimulated, std::max({2 * simulated, simulated + spread, kSmallestSecondPoint}));
  if (upper > simulated)
    belt.push_back(boot.mrw(upper, options.seed + 3, options.pooledExponents, kSecondMrwBootstrap));
  beltInterval(result.lambda2, belt, result.lambda2Low, result.lambda2High);

  if (options.test && options.shuffledTest) {
    const std::vector<double> lambdas = boot.shuffled();
    result.resamplesShuffled = static_cast<int>(lambdas.size());
    result.pValueShuffled = upperPValue(result.lambda2, lambdas);
  }
  if (options.test)
    result.pValue =
        options.shuffledTest ? std::max(result.pValueFbm, result.pValueShuffled) : result.pValueFbm;
}

// The intervals and the test: the bootstraps, then the exponents' basic
// intervals and the warning for resamples that gave no estimate.
void resample(Analysis& a) {
  MultifractalResult& result = a.result;
  const MultifractalOptions& options = a.options;
  Bootstraps boot(a);
  // The MRW bootstrap at the fitted intermittency: intervals of every
  // exponent, and the belt's point at lambda2*.
  const double simulated =
      std::clamp(std::isfinite(a.data.lambda2) ? a.data.lambda2 : 0.0, 0.0, kLargestSimulated);
  std::vector<BeltPoint> belt;
  belt.push_back(boot.mrw(simulated, options.seed, true, kMrwBootstrap));
  result.resamplesMrw = static_cast<int>(belt[0].estimates.size());
  if (!result.heavyTails && !a.oneOrder) testAndBelt(a, boot, belt, simulated);
  for (std::size_t i = 0; i < a.plan.requested; ++i) {
    OrderExponent& o = result.orders[i];
    basicInterval(o.zeta, boot.zetaDeviations(i), o.ciLow, o.ciHigh);
    if (a.request.ess) basicInterval(o.ess, boot.essDeviations(i), o.essLow, o.essHigh);
  }
  const bool tested = options.test && !result.heavyTails && !a.oneOrder;
  const int fewest =
      std::min({result.resamplesMrw,
                result.heavyTails || a.oneOrder ? options.resamples : result.resamplesFbm,
                tested && options.shuffledTest ? result.resamplesShuffled : options.resamples});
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
  const double scale = options.integralScale == 0 ? static_cast<double>(n) : options.integralScale;
  checkRequest(x, request, options, last, scale);
  const std::vector<double> oddOrders = oddOrdersOf(request);

  Analysis a{x, n, request, options, planOf(request, last), {}, false, {}};
  a.result.length = n;
  a.result.firstLag = request.firstLag;
  a.result.lastLag = last;
  a.result.integralScale = scale;
  // Heavy tails: which orders may have infinite moments.
  std::vector<double> sample = tailSample(x);
  const int tailCount =
      options.tailCount == 0 ? defaultTailCount(sample.size()) : options.tailCount;
  a.result.tail = hillEstimate(std::move(sample), tailCount);
  a.result.orders.resize(a.plan.requested);
  judgeTails(a, tailCount);
  estimateData(a);
  if (request.signedOrders) summariseSignedOrders(a, oddOrders);
  warnOfLinearisation(a);
  if (options.resamples > 0) resample(a);
  return std::move(a.result);
}

}  // namespace lagsf::stats
