// The magnitudes' cumulants and covariance. See magnitudes.h.
#include "statistics/magnitudes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "statistics/fgn.h"
#include "statistics/least_squares.h"

namespace lagsf::stats {

std::vector<double> logMagnitudes(std::span<const double> x) {
  std::vector<double> m;
  if (x.size() < 2) return m;
  m.resize(x.size() - 1);
  for (std::size_t j = 0; j + 1 < x.size(); ++j) {
    const double d = std::fabs(x[j + 1] - x[j]);
    m[j] = d > 0 && std::isfinite(d) ? portableLog(d) : NAN;
  }
  return m;
}

std::vector<int> magnitudeLags(int last) {
  std::vector<int> taus{1};
  for (int i = 1;; ++i) {
    const int tau = static_cast<int>(std::lround(portableExp(i * portableLog(10.0) / 10.0)));
    if (tau > last) break;
    if (tau > taus.back()) taus.push_back(tau);
  }
  return taus;
}

std::vector<double> magnitudeCovariance(std::span<const double> m, std::span<const int> taus) {
  double total = 0;
  std::size_t present = 0;
  for (double v : m)
    if (!std::isnan(v)) total += v, ++present;
  const double centre = present > 0 ? total / static_cast<double>(present) : 0.0;
  std::vector<double> out(taus.size(), NAN);
  const std::size_t n = m.size();
  for (std::size_t i = 0; i < taus.size(); ++i) {
    const auto tau = static_cast<std::size_t>(std::max(taus[i], 0));
    if (tau >= n) continue;
    double sa = 0, sb = 0, sab = 0;
    std::size_t pairs = 0;
    for (std::size_t j = 0; j + tau < n; ++j) {
      const double a = m[j] - centre, b = m[j + tau] - centre;
      if (std::isnan(a) || std::isnan(b)) continue;
      sa += a;
      sb += b;
      sab += a * b;
      ++pairs;
    }
    if (pairs < 2) continue;
    const double p = static_cast<double>(pairs);
    out[i] = sab / p - (sa / p) * (sb / p);
  }
  return out;
}

MagnitudeCumulants magnitudeCumulants(std::span<const double> x, std::span<const int> lags) {
  MagnitudeCumulants c;
  c.lags.assign(lags.begin(), lags.end());
  c.mean.assign(lags.size(), NAN);
  c.variance.assign(lags.size(), NAN);
  c.third.assign(lags.size(), NAN);
  const std::size_t n = x.size();
  std::vector<double> values;
  for (std::size_t i = 0; i < lags.size(); ++i) {
    if (lags[i] < 1) throw std::invalid_argument("magnitudeCumulants: lag " + std::to_string(lags[i]) + " is below 1");
    const auto k = static_cast<std::size_t>(lags[i]);
    values.clear();
    for (std::size_t j = 0; j + k < n; ++j) {
      const double d = std::fabs(x[j + k] - x[j]);
      if (d > 0 && std::isfinite(d)) values.push_back(portableLog(d));
    }
    if (values.size() < 3) continue;
    double sum = 0;
    for (double v : values)
      sum += v;
    const double count = static_cast<double>(values.size()), mean = sum / count;
    double s2 = 0, s3 = 0;
    for (double v : values) {
      const double d = v - mean;
      s2 += d * d;
      s3 += d * d * d;
    }
    c.mean[i] = mean;
    c.variance[i] = s2 / count;
    c.third[i] = s3 / count;
  }
  return c;
}

CascadeSlopes cascadeSlopes(const MagnitudeCumulants& c) {
  std::vector<double> lnK, mean, variance, third;
  for (std::size_t i = 0; i < c.lags.size(); ++i) {
    if (!std::isfinite(c.mean[i]) || !std::isfinite(c.variance[i]) || !std::isfinite(c.third[i]))
      continue;
    lnK.push_back(portableLog(static_cast<double>(c.lags[i])));
    mean.push_back(c.mean[i]);
    variance.push_back(-c.variance[i]);
    third.push_back(c.third[i]);
  }
  CascadeSlopes s;
  if (lnK.size() < 3) {
    s.c1 = s.c2 = s.c3 = NAN;
    return s;
  }
  s.c1 = leastSquaresLine(lnK, mean).slope;
  s.c2 = leastSquaresLine(lnK, variance).slope;
  s.c3 = leastSquaresLine(lnK, third).slope;
  return s;
}

namespace {

// Ten points a decade from `from` up to `to` (both included where the
// steps reach them).
std::vector<double> gridOf(double from, double to) {
  std::vector<double> grid;
  for (int i = 0;; ++i) {
    const double v = from * portableExp(i * portableLog(10.0) / 10.0);
    if (v > to * (1 + 1e-12)) break;
    grid.push_back(v);
  }
  if (grid.empty() || grid.back() < to) grid.push_back(to);
  return grid;
}

}  // namespace

MagnitudeModel::MagnitudeModel(int length, std::vector<int> taus)
    : length_(length), taus_(std::move(taus)) {
  if (length < 2 || taus_.empty())
    throw std::invalid_argument("MagnitudeModel: needs a length of 2 or more and a lag");
  for (int tau : taus_)
    lnTau_.push_back(portableLog(tau + 1.0));
  // Prefix sums over d = 1..D of ln(d + 1) and of d ln(d + 1), for B(T).
  const auto n = static_cast<std::size_t>(length);
  std::vector<double> s0(n, 0.0), s1(n, 0.0);
  for (std::size_t d = 1; d < n; ++d) {
    const double l = portableLog(static_cast<double>(d) + 1.0);
    s0[d] = s0[d - 1] + l;
    s1[d] = s1[d - 1] + static_cast<double>(d) * l;
  }
  const double nn = static_cast<double>(length);
  for (double t : gridOf(2.0, nn)) {
    // B(T) = (1 / N^2) [N ln T + 2 sum_{d=1}^{D} (N - d) (ln T - ln(d + 1))],
    // D the last d with d + 1 < T (and below N).
    const double lnT = portableLog(t);
    const auto last = static_cast<std::size_t>(
        std::clamp(std::ceil(t) - 2.0, 0.0, static_cast<double>(n - 1)));
    const double dd = static_cast<double>(last);
    const double inner = lnT * (nn * dd - dd * (dd + 1) / 2) - (nn * s0[last] - s1[last]);
    const double bias = (nn * lnT + 2 * inner) / (nn * nn);
    std::vector<double> curve(taus_.size());
    for (std::size_t i = 0; i < taus_.size(); ++i)
      curve[i] = std::max(0.0, lnT - lnTau_[i]) - bias;
    scales_.push_back(t);
    logCurves_.push_back(std::move(curve));
  }
  for (double tc : gridOf(0.5, std::max(1.0, static_cast<double>(taus_.back())))) {
    std::vector<double> curve(taus_.size());
    for (std::size_t i = 0; i < taus_.size(); ++i)
      curve[i] = portableExp(-std::min(600.0, taus_[i] / tc));
    times_.push_back(tc);
    expCurves_.push_back(std::move(curve));
  }
}

MagnitudeCorrelation MagnitudeModel::fit(std::span<const double> covariance) const {
  MagnitudeCorrelation out;
  std::vector<std::size_t> use;
  for (std::size_t i = 0; i < taus_.size() && i < covariance.size(); ++i)
    if (std::isfinite(covariance[i])) use.push_back(i);
  if (use.size() < 4) {
    out.lambda2 = out.integralScale = out.memoryTime = NAN;
    out.residualLog = out.residualExponential = NAN;
    return out;
  }
  std::vector<double> x, y;
  for (std::size_t i : use) {
    x.push_back(lnTau_[i]);
    y.push_back(covariance[i]);
  }
  out.lambda2 = -leastSquaresLine(x, y).slope;
  double yy = 0;
  for (double v : y)
    yy += v * v;
  // The log model: one coefficient at each T, no constant.
  double bestLog = INFINITY;
  for (std::size_t g = 0; g < scales_.size(); ++g) {
    double ff = 0, fy = 0;
    for (std::size_t i : use) {
      ff += logCurves_[g][i] * logCurves_[g][i];
      fy += logCurves_[g][i] * covariance[i];
    }
    const double rss = ff > 0 ? yy - fy * fy / ff : yy;
    if (rss < bestLog) {
      bestLog = rss;
      out.integralScale = scales_[g];
    }
  }
  // The exponential model: a constant and a coefficient at each tau_c.
  double bestExp = INFINITY;
  bool positive = false;
  const double count = static_cast<double>(use.size());
  double sy = 0;
  for (double v : y)
    sy += v;
  for (std::size_t g = 0; g < times_.size(); ++g) {
    double se = 0, see = 0, sey = 0;
    for (std::size_t i : use) {
      const double e = expCurves_[g][i];
      se += e;
      see += e * e;
      sey += e * covariance[i];
    }
    const double sxx = see - se * se / count, sxy = sey - se * sy / count;
    if (!(sxx > 1e-12 * count)) continue;
    const double b = sxy / sxx;
    const double rss = (yy - sy * sy / count) - sxy * sxy / sxx;
    if (rss < bestExp) {
      bestExp = rss;
      out.memoryTime = times_[g];
      positive = b > 0;
    }
  }
  out.residualLog = bestLog;
  out.residualExponential = bestExp;
  if (!std::isfinite(bestExp)) out.memoryTime = NAN;
  // A cascade whose line ends inside the first sixth of the record is not
  // told from a short memory at this length either.
  out.shortMemory = positive && bestExp < bestLog && out.integralScale < length_ / 6.0;
  return out;
}

MagnitudeSummary summariseMagnitudes(std::span<const double> x, const MagnitudeModel& model,
                                     std::span<const int> lags) {
  MagnitudeSummary s;
  const std::vector<double> m = logMagnitudes(x);
  s.correlation = model.fit(magnitudeCovariance(m, model.taus()));
  s.slopes = cascadeSlopes(magnitudeCumulants(x, lags));
  return s;
}

double magnitudeLambda2(std::span<const double> m, std::span<const int> taus) {
  const std::vector<double> c = magnitudeCovariance(m, taus);
  std::vector<double> x, y;
  for (std::size_t i = 0; i < taus.size(); ++i) {
    if (!std::isfinite(c[i])) continue;
    x.push_back(portableLog(taus[i] + 1.0));
    y.push_back(c[i]);
  }
  if (x.size() < 3) return NAN;
  return -leastSquaresLine(x, y).slope;
}

}  // namespace lagsf::stats
