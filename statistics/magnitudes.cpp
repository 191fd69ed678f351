// The magnitudes' cumulants and covariance. See magnitudes.h.
#include "statistics/magnitudes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "numeric/lag_kernels.h"
#include "statistics/fgn.h"
#include "statistics/least_squares.h"
#include "statistics/magnitude_sums_avx512.h"

namespace lagsf::stats {

std::vector<double> logMagnitudes(std::span<const double> x) {
  std::vector<double> m;
  if (x.size() < 2) return m;
  m.resize(x.size() - 1);
  // The sizes first, then their logarithms eight at a time; a size with no
  // logarithm (0, a gap, an overflow) is set to 1 and its magnitude to NaN
  // after.
  bool absent = false;
  for (std::size_t j = 0; j + 1 < x.size(); ++j) {
    const double d = std::fabs(x[j + 1] - x[j]);
    const bool present = d > 0 && std::isfinite(d);
    m[j] = present ? d : 1.0;
    absent = absent || !present;
  }
  portableLogs(m, m);
  if (absent)
    for (std::size_t j = 0; j + 1 < x.size(); ++j) {
      const double d = std::fabs(x[j + 1] - x[j]);
      if (!(d > 0 && std::isfinite(d))) m[j] = NAN;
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

namespace {

using Pair = double __attribute__((vector_size(16)));  // 2 doubles, one register
using PairMask = std::int64_t __attribute__((vector_size(16)));
constexpr std::size_t kPairs = 3;
constexpr std::size_t kLanes = 2 * kPairs;  // lags a block
constexpr std::size_t kWideLanes = 8;       // lags a block on AVX-512

// The AVX-512 copy of blockSums below (magnitude_sums_avx512.cpp), eight
// lags in one register, each the same chain of additions (a pair left out
// is masked out of the sums): where the lag sums take their AVX-512 kernel,
// so that LAGSF_KERNEL=reference or avx2 keeps the baseline's copy too.
bool wideLagSums() {
#if LAGSF_WIDE_KERNELS
  return selectedLagKernel() == LagKernel::kAvx512;
#else
  return false;
#endif
}

// The sums over the pairs (j, j + tau) of c at each lag: of c[j], of
// c[j + tau] and of their products, and the pairs' count, over the pairs
// whose product is not NaN (neither value is a gap), each sum plain and in
// increasing j. Six lags go at once, one a lane, so that the sums of one
// lag are the same chain of additions as one lag at a time would make
// (adding +0 for a pair left out changes no sum that starts at +0); the
// pairs past the end of the longest lag of the six are finished one lag at
// a time. Without gaps (`gaps` false) no pair is tested.
struct LagSums {
  double first = 0, second = 0, product = 0;
  std::size_t pairs = 0;
};

// The common part of one block of lags: j from 0 to `common`, the sums
// kept in registers (two lags a register: a wider vector is built through
// memory and stalls).
template <bool kMeans, bool kGaps>
void blockSums(const double* c, const std::size_t* t, std::size_t common, double* first,
               double* second, double* product, std::size_t* pairs) {
  Pair f[kPairs] = {}, s[kPairs] = {}, p[kPairs] = {};
  PairMask count[kPairs] = {};
  const Pair none{};
  const double* at[kLanes];
  for (std::size_t l = 0; l < kLanes; ++l)
    at[l] = c + t[l];
  for (std::size_t j = 0; j < common; ++j) {
    const double a = c[j];
    for (std::size_t h = 0; h < kPairs; ++h) {
      const Pair b = {at[2 * h][j], at[2 * h + 1][j]};
      const Pair ab = a * b;
      if constexpr (kGaps) {
        const PairMask present = ab == ab;
        p[h] += present ? ab : none;
        if constexpr (kMeans) {
          f[h] += present ? none + a : none;
          s[h] += present ? b : none;
        }
        count[h] -= present;
      } else {
        p[h] += ab;
        if constexpr (kMeans) {
          f[h] += a;
          s[h] += b;
        }
      }
    }
  }
  for (std::size_t l = 0; l < kLanes; ++l) {
    first[l] = f[l / 2][l % 2];
    second[l] = s[l / 2][l % 2];
    product[l] = p[l / 2][l % 2];
    pairs[l] = kGaps ? static_cast<std::size_t>(count[l / 2][l % 2]) : common;
  }
}

// One block's common part by the copy of the kernel this processor takes.
template <bool kMeans>
void blockOfLags(bool wide, bool gaps, const double* c, const std::size_t* t, std::size_t common,
                 double* first, double* second, double* product, std::size_t* pairs) {
#if LAGSF_WIDE_KERNELS
  if (wide) return lagBlockSumsAvx512(c, t, common, kMeans, gaps, first, second, product, pairs);
#else
  (void)wide;
#endif
  if (gaps) return blockSums<kMeans, true>(c, t, common, first, second, product, pairs);
  blockSums<kMeans, false>(c, t, common, first, second, product, pairs);
}

template <bool kMeans>
std::vector<LagSums> laggedSums(std::span<const double> c, std::span<const std::size_t> taus,
                                bool gaps) {
  const std::size_t n = c.size();
  std::vector<LagSums> out(taus.size());
  // Eight lags a block in one register where the processor has AVX-512.
  const bool wide = wideLagSums();
  const std::size_t width = wide ? kWideLanes : kLanes;
  for (std::size_t from = 0; from < taus.size(); from += width) {
    const std::size_t lanes = std::min(width, taus.size() - from);
    std::size_t t[kWideLanes];
    for (std::size_t l = 0; l < width; ++l)
      t[l] = taus[from + std::min(l, lanes - 1)];
    const std::size_t longest = *std::max_element(t, t + width);
    const std::size_t common = n - longest;  // every tau is below n
    double first[kWideLanes], second[kWideLanes], product[kWideLanes];
    std::size_t pairs[kWideLanes];
    blockOfLags<kMeans>(wide, gaps, c.data(), t, common, first, second, product, pairs);
    for (std::size_t l = 0; l < lanes; ++l) {
      LagSums& s = out[from + l];
      s.first = first[l];
      s.second = second[l];
      s.product = product[l];
      s.pairs = pairs[l];
      for (std::size_t j = common; j + t[l] < n; ++j) {
        const double a = c[j], b = c[j + t[l]], ab = a * b;
        if (std::isnan(ab)) continue;
        if constexpr (kMeans) {
          s.first += a;
          s.second += b;
        }
        s.product += ab;
        ++s.pairs;
      }
    }
  }
  return out;
}

// The lags of `taus` below n (negative ones as 0), and where each is in it.
void lagsBelow(std::span<const int> taus, std::size_t n, std::vector<std::size_t>& lags,
               std::vector<std::size_t>& at) {
  for (std::size_t i = 0; i < taus.size(); ++i) {
    const auto tau = static_cast<std::size_t>(std::max(taus[i], 0));
    if (tau >= n) continue;
    lags.push_back(tau);
    at.push_back(i);
  }
}

}  // namespace

std::vector<double> magnitudeCovariance(std::span<const double> m, std::span<const int> taus) {
  double total = 0;
  std::size_t present = 0;
  for (double v : m)
    if (!std::isnan(v)) total += v, ++present;
  const double centre = present > 0 ? total / static_cast<double>(present) : 0.0;
  std::vector<double> out(taus.size(), NAN);
  const std::size_t n = m.size();
  std::vector<double> c(n);
  for (std::size_t j = 0; j < n; ++j)
    c[j] = m[j] - centre;
  std::vector<std::size_t> lags, at;
  lagsBelow(taus, n, lags, at);
  const std::vector<LagSums> sums = laggedSums<true>(c, lags, present < n);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const LagSums& s = sums[i];
    if (s.pairs < 2) continue;
    const double p = static_cast<double>(s.pairs);
    out[at[i]] = s.product / p - (s.first / p) * (s.second / p);
  }
  return out;
}

double gaussianMagnitudeCovariance(double rho) {
  const double r2 = rho * rho;
  if (!(r2 < 1)) return M_PI * M_PI / 8;  // Var ln |X|: the series' sum at 1
  // t_1 = 2 rho^2, t_{n+1} = t_n rho^2 n^2 / ((n + 1/2) (n + 1)).
  double term = 2 * r2, sum = 0;
  for (int n = 1; n < 100000 && term > 1e-17 * (sum + 1e-300); ++n) {
    sum += term;
    term *= r2 * n * n / ((n + 0.5) * (n + 1.0));
  }
  return sum / 4;
}

std::vector<double> incrementCorrelation(std::span<const double> x, std::span<const int> taus) {
  std::vector<double> d(x.size() > 0 ? x.size() - 1 : 0);
  double total = 0;
  std::size_t present = 0;
  for (std::size_t j = 0; j < d.size(); ++j) {
    d[j] = x[j + 1] - x[j];
    if (!std::isnan(d[j])) total += d[j], ++present;
  }
  const double mean = present > 0 ? total / static_cast<double>(present) : 0.0;
  double variance = 0;
  for (double& v : d)
    if (!std::isnan(v)) {
      v -= mean;
      variance += v * v;
    }
  variance /= static_cast<double>(std::max<std::size_t>(present, 1));
  std::vector<double> out(taus.size(), NAN);
  if (!(variance > 0)) return out;
  std::vector<std::size_t> lags, at;
  lagsBelow(taus, d.size(), lags, at);
  const bool gaps = std::any_of(d.begin(), d.end(), [](double v) { return !std::isfinite(v); });
  const std::vector<LagSums> sums = laggedSums<false>(d, lags, gaps);
  for (std::size_t i = 0; i < sums.size(); ++i)
    if (sums[i].pairs >= 2)
      out[at[i]] = sums[i].product / static_cast<double>(sums[i].pairs) / variance;
  return out;
}

std::vector<double> excessMagnitudeCovariance(std::span<const double> x,
                                              std::span<const int> taus) {
  std::vector<double> c = magnitudeCovariance(logMagnitudes(x), taus);
  const std::vector<double> rho = incrementCorrelation(x, taus);
  for (std::size_t i = 0; i < c.size(); ++i)
    c[i] -= std::isfinite(rho[i]) ? gaussianMagnitudeCovariance(rho[i]) : 0.0;
  return c;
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
    if (lags[i] < 1)
      throw std::invalid_argument("magnitudeCumulants: lag " + std::to_string(lags[i]) +
                                  " is below 1");
    const auto k = static_cast<std::size_t>(lags[i]);
    values.clear();
    for (std::size_t j = 0; j + k < n; ++j) {
      const double d = std::fabs(x[j + k] - x[j]);
      if (d > 0 && std::isfinite(d)) values.push_back(d);
    }
    portableLogs(values, values);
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
  const double nn = static_cast<double>(length);
  for (double t : gridOf(2.0, nn)) {
    const double lnT = portableLog(t);
    std::vector<double> curve(taus_.size());
    for (std::size_t i = 0; i < taus_.size(); ++i)
      curve[i] = std::max(0.0, lnT - lnTau_[i]);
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
  const double count = static_cast<double>(use.size());
  double sy = 0;
  for (double v : y)
    sy += v;
  // Each model: a constant and a coefficient on its curve, at each point
  // of its grid; the least sum of squares left.
  const auto residual = [&](const std::vector<double>& curve, double& coefficient) -> double {
    double se = 0, see = 0, sey = 0;
    for (std::size_t i : use) {
      se += curve[i];
      see += curve[i] * curve[i];
      sey += curve[i] * covariance[i];
    }
    const double sxx = see - se * se / count, sxy = sey - se * sy / count;
    if (!(sxx > 1e-12 * count)) return INFINITY;
    coefficient = sxy / sxx;
    return (yy - sy * sy / count) - sxy * sxy / sxx;
  };
  double bestLog = INFINITY;
  for (std::size_t g = 0; g < scales_.size(); ++g) {
    double b = 0;
    const double rss = residual(logCurves_[g], b);
    if (rss < bestLog) {
      bestLog = rss;
      out.integralScale = scales_[g];
    }
  }
  double bestExp = INFINITY;
  bool positive = false;
  for (std::size_t g = 0; g < times_.size(); ++g) {
    double b = 0;
    const double rss = residual(expCurves_[g], b);
    if (rss < bestExp) {
      bestExp = rss;
      out.memoryTime = times_[g];
      positive = b > 0;
    }
  }
  out.residualLog = bestLog;
  out.residualExponential = bestExp;
  if (!std::isfinite(bestExp)) out.memoryTime = NAN;
  if (!std::isfinite(bestLog)) out.integralScale = NAN;
  out.shortMemory = positive && bestExp < bestLog;
  return out;
}

MagnitudeSummary summariseMagnitudes(std::span<const double> x, const MagnitudeModel& model,
                                     std::span<const int> lags) {
  MagnitudeSummary s;
  s.correlation = model.fit(excessMagnitudeCovariance(x, model.taus()));
  s.slopes = cascadeSlopes(magnitudeCumulants(x, lags));
  return s;
}

}  // namespace lagsf::stats
