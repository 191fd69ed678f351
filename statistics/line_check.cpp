// Monte Carlo lack-of-fit check of a log-log line. See line_check.h for the
// contract.
#include "statistics/line_check.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>

#include "statistics/cholesky.h"
#include "statistics/constants.h"
#include "statistics/least_squares.h"
#include "statistics/matrix.h"

namespace lagsf::stats {
namespace {

[[noreturn]] void fail(const std::string& message) {
  throw std::invalid_argument(message);
}

// Member i of the pool: 0 the data, 1..R the resamples.
using Member = std::function<std::span<const double>(std::size_t)>;

// Orthonormal (in the weighted inner product over the points) polynomials
// of x of degree 0..p, by modified Gram-Schmidt on powers of x scaled to
// [-1, 1], which keeps the powers well conditioned. Row d is degree d.
Matrix orthonormalPolynomials(std::span<const double> x, int p, std::span<const double> w) {
  const std::size_t n = x.size();
  auto dot = [&](std::span<const double> a, std::span<const double> b) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
      s += w[i] * a[i] * b[i];
    return s;
  };
  const double lo = x.front(), hi = x.back();
  std::vector<double> t(n);
  for (std::size_t i = 0; i < n; ++i)
    t[i] = (2 * x[i] - lo - hi) / (hi - lo);
  Matrix q(static_cast<std::size_t>(p) + 1, n);
  for (std::size_t d = 0; d <= static_cast<std::size_t>(p); ++d) {
    const std::span<double> v = q.row(d);
    for (std::size_t i = 0; i < n; ++i)
      v[i] = d == 0 ? 1.0 : q(d - 1, i) * t[i];  // t times the previous one: stable
    for (int pass = 0; pass < 2; ++pass) {       // twice: re-orthogonalise
      for (std::size_t e = 0; e < d; ++e) {
        const std::span<const double> u = q.row(e);
        const double c = dot(u, v);
        for (std::size_t i = 0; i < n; ++i)
          v[i] -= c * u[i];
      }
    }
    const double norm = std::sqrt(dot(v, v));
    for (double& e : v)
      e /= norm;
  }
  return q;
}

// Rank p-values of every member of a pooled set: p_i = #{j : s_j >= s_i} / m
// (larger s is more extreme). s[0] is the data.
std::vector<double> rankPValues(const std::vector<double>& s) {
  const std::size_t m = s.size();
  std::vector<double> sorted = s;
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> p(m);
  for (std::size_t i = 0; i < m; ++i) {
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), s[i]);
    p[i] = static_cast<double>(sorted.end() - first) / static_cast<double>(m);
  }
  return p;
}

// The factor of a pooled covariance, made with a visible ridge: 1e-9 of the
// mean variance (and 1e-300, for a pool without any spread) added to the
// diagonal, and every pivot kept at least at it, so that a direction in
// which the members do not spread (fewer members than dimensions, a curve
// set on one line) gives large distances rather than a division by zero.
Cholesky ridgedFactor(Matrix cov) {
  const std::size_t d = cov.rows();
  double trace = 0;
  for (std::size_t a = 0; a < d; ++a)
    trace += cov(a, a);
  const double ridge = 1e-9 * trace / static_cast<double>(d) + 1e-300;
  for (std::size_t a = 0; a < d; ++a)
    cov(a, a) += ridge;
  Cholesky factor(cov, ridge);
  if (!factor.usable()) fail("checkLine: the pooled covariance of the curves is not finite");
  return factor;
}

// Mahalanobis distances of each row of v from the pooled mean under the
// pooled covariance (ridged as ridgedFactor says).
std::vector<double> pooledHotelling(const Matrix& v) {
  const std::size_t m = v.rows(), d = v.cols();
  std::vector<double> mean(d, 0.0);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < d; ++j)
      mean[j] += v(i, j) / static_cast<double>(m);
  Matrix cov(d, d);  // the lower triangle
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t b = 0; b <= a; ++b)
        cov(a, b) += (v(i, a) - mean[a]) * (v(i, b) - mean[b]) / static_cast<double>(m - 1);
  const Cholesky factor = ridgedFactor(std::move(cov));
  std::vector<double> t(m), z(d);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t a = 0; a < d; ++a)
      z[a] = v(i, a) - mean[a];
    factor.solveLower(z);
    double q = 0;
    for (std::size_t a = 0; a < d; ++a)
      q += z[a] * z[a];
    t[i] = q;
  }
  return t;
}

double slopeOver(std::span<const double> x, std::span<const double> y, std::size_t lo,
                 std::size_t hi) {
  return leastSquaresLine(x.subspan(lo, hi - lo + 1), y.subspan(lo, hi - lo + 1)).slope;
}

// Up to `points` indices of x spread evenly over its range, increasing.
std::vector<std::size_t> evenlySpread(std::span<const double> x, int points) {
  const std::size_t n = x.size();
  std::vector<std::size_t> idx;
  const std::size_t want = std::min<std::size_t>(n, static_cast<std::size_t>(points));
  for (std::size_t j = 0; j < want; ++j) {
    const double target =
        x.front() + (x.back() - x.front()) * static_cast<double>(j) / static_cast<double>(want - 1);
    std::size_t best = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (std::fabs(x[i] - target) < std::fabs(x[best] - target)) best = i;
    if (idx.empty() || best > idx.back()) idx.push_back(best);
  }
  return idx;
}

// The part of the whitened t² orthogonal to the whitened 1 and t (the rows
// of `cols`): the quadratic coefficient of a whitened curve z is a' z / a'a.
std::vector<double> quadraticDirection(const Matrix& cols) {
  const std::size_t d = cols.cols();
  const std::span<const double> c0 = cols.row(0), c1 = cols.row(1), c2 = cols.row(2);
  std::vector<double> a(c2.begin(), c2.end());
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<double> q0(c0.begin(), c0.end()), q1(c1.begin(), c1.end());
    const double n0 = std::inner_product(q0.begin(), q0.end(), q0.begin(), 0.0);
    const double c10 = std::inner_product(q1.begin(), q1.end(), q0.begin(), 0.0) / n0;
    for (std::size_t j = 0; j < d; ++j)
      q1[j] -= c10 * q0[j];
    const double n1 = std::inner_product(q1.begin(), q1.end(), q1.begin(), 0.0);
    const double a0 = std::inner_product(a.begin(), a.end(), q0.begin(), 0.0) / n0;
    const double a1 = n1 > 0 ? std::inner_product(a.begin(), a.end(), q1.begin(), 0.0) / n1 : 0.0;
    for (std::size_t j = 0; j < d; ++j)
      a[j] -= a0 * q0[j] + a1 * q1[j];
  }
  return a;
}

// The curvature by generalised least squares: at up to `points` points
// evenly spread in x, the quadratic coefficient of a fit of 1, t, t² under
// the pooled covariance of the curves there, for every member; returned as
// its squared distance from the pooled mean (larger is more extreme). Under
// fBm the ordinates of near lags are much more precise than those of far
// lags and strongly correlated; weighting by the covariance takes the
// curvature from where it is best measured.
std::vector<double> glsCurvature(std::span<const double> x, const Member& curve,
                                 std::size_t members, int points) {
  const std::vector<std::size_t> idx = evenlySpread(x, points);
  const std::size_t d = idx.size();
  Matrix v(members, d);
  std::vector<double> mean(d, 0.0);
  for (std::size_t i = 0; i < members; ++i) {
    const auto c = curve(i);
    for (std::size_t j = 0; j < d; ++j) {
      v(i, j) = c[idx[j]];
      mean[j] += v(i, j) / static_cast<double>(members);
    }
  }
  Matrix cov(d, d);
  for (std::size_t i = 0; i < members; ++i)
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t b = 0; b < d; ++b)
        cov(a, b) += (v(i, a) - mean[a]) * (v(i, b) - mean[b]) / static_cast<double>(members - 1);
  const Cholesky factor = ridgedFactor(std::move(cov));
  // Whitened design columns 1, t, t² (t scaled to [-1, 1]).
  Matrix cols(3, d);
  for (std::size_t j = 0; j < d; ++j) {
    const double t = (2 * x[idx[j]] - x.front() - x.back()) / (x.back() - x.front());
    cols(0, j) = 1;
    cols(1, j) = t;
    cols(2, j) = t * t;
  }
  for (std::size_t r = 0; r < 3; ++r)
    factor.solveLower(cols.row(r));
  const std::vector<double> a = quadraticDirection(cols);
  const double aa = std::inner_product(a.begin(), a.end(), a.begin(), 0.0);
  std::vector<double> coef(members);
  double cm = 0;
  for (std::size_t i = 0; i < members; ++i) {
    std::vector<double> z(v.row(i).begin(), v.row(i).end());
    factor.solveLower(z);
    coef[i] = aa > 0 ? std::inner_product(a.begin(), a.end(), z.begin(), 0.0) / aa : 0.0;
    cm += coef[i] / static_cast<double>(members);
  }
  for (double& c : coef)
    c = (c - cm) * (c - cm);
  return coef;
}

void checkArguments(std::span<const double> x, std::span<const double> y,
                    const std::vector<std::vector<double>>& resampleY,
                    const LineCheckOptions& options) {
  if (x.size() != y.size())
    fail("checkLine: x has " + std::to_string(x.size()) + " values but y has " +
         std::to_string(y.size()));
  if (x.size() < 3) fail("checkLine: needs at least 3 points, got " + std::to_string(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
      fail("checkLine: point " + std::to_string(i) + " is not finite");
    if (i > 0 && !(x[i] > x[i - 1]))
      fail("checkLine: x must increase strictly, but x[" + std::to_string(i) +
           "] = " + std::to_string(x[i]) + " follows " + std::to_string(x[i - 1]));
  }
  if (resampleY.size() < static_cast<std::size_t>(kLeastResamples))
    fail("checkLine: needs at least " + std::to_string(kLeastResamples) +
         " resamples to reach a p-value of 0.05, got " + std::to_string(resampleY.size()));
  for (std::size_t r = 0; r < resampleY.size(); ++r) {
    if (resampleY[r].size() != x.size())
      fail("checkLine: resample " + std::to_string(r) + " has " +
           std::to_string(resampleY[r].size()) + " values, the curve " + std::to_string(x.size()));
    for (double v : resampleY[r])
      if (!std::isfinite(v)) fail("checkLine: resample " + std::to_string(r) + " is not finite");
  }
  if (options.degree < 2)
    fail("checkLine: degree must be at least 2, got " + std::to_string(options.degree));
  if (!(options.window > 0))
    fail("checkLine: window must be positive, got " + std::to_string(options.window));
  if (!options.useQuadratic && !options.usePolynomial && !options.useLocalSlope &&
      options.glsPoints < 3)
    fail(
        "checkLine: no statistic is used; set at least one of useQuadratic, usePolynomial, "
        "useLocalSlope");
  if (!(options.level > 0 && options.level < 1))
    fail("checkLine: level must lie in (0, 1), got " + std::to_string(options.level));
}

// Every member's rank p-value of each statistic.
struct PooledPValues {
  std::vector<double> quadratic, polynomial, gls, localSlope;
};

// The smooth departure: each member's coefficients on the orthonormal
// polynomials of degree 2..p, their Hotelling T² (polynomial), and the
// quadratic coefficient alone (quadratic): the most powerful direction for
// a gentle bend over the whole range, which the T² dilutes.
void smoothDeparture(std::span<const double> x, const Member& curve, std::size_t m,
                     const LineCheckOptions& options, LineCheck& out, PooledPValues& p) {
  const std::size_t n = x.size();
  const int degree = std::min<int>(options.degree, static_cast<int>(n) - 1);
  // Point weights: 1, or the stretch of x each point stands for (half the
  // gap to each neighbour), so that every decade of lag counts alike.
  std::vector<double> weight(n, 1.0);
  if (options.spacingWeights) {
    for (std::size_t i = 0; i < n; ++i)
      weight[i] = ((i + 1 < n ? x[i + 1] : x[i]) - (i > 0 ? x[i - 1] : x[i])) / 2;
  }
  const Matrix q = orthonormalPolynomials(x, degree, weight);
  out.dimensions = degree - 1;
  Matrix coef(m, static_cast<std::size_t>(degree - 1));
  for (std::size_t i = 0; i < m; ++i) {
    const auto c = curve(i);
    for (int d = 2; d <= degree; ++d)
      for (std::size_t k = 0; k < n; ++k)
        coef(i, static_cast<std::size_t>(d - 2)) +=
            weight[k] * q(static_cast<std::size_t>(d), k) * c[k];
  }
  const std::vector<double> t2 = pooledHotelling(coef);
  p.polynomial = rankPValues(t2);
  out.polynomialT2 = t2[0];
  out.pPolynomial = p.polynomial[0];
  Matrix quad(m, 1);
  for (std::size_t i = 0; i < m; ++i)
    quad(i, 0) = coef(i, 0);
  p.quadratic = rankPValues(pooledHotelling(quad));
  out.pQuadratic = p.quadratic[0];
}

// Local slopes minus the whole range's slope, standardised over the pool:
// each member's largest |z| over the windows, ranked.
void localSlopeDeparture(std::span<const double> x, const Member& curve, std::size_t m,
                         double width, LineCheck& out, PooledPValues& p) {
  const auto windows = slopeWindows(x, width);
  p.localSlope.assign(m, 1.0);
  if (windows.size() >= 2) {
    Matrix dev(m, windows.size());
    for (std::size_t i = 0; i < m; ++i) {
      const auto c = curve(i);
      const double whole = leastSquaresLine(x, c).slope;
      for (std::size_t w = 0; w < windows.size(); ++w)
        dev(i, w) = slopeOver(x, c, windows[w].first, windows[w].second) - whole;
    }
    std::vector<double> mx(m, 0.0);
    for (std::size_t w = 0; w < windows.size(); ++w) {
      double mean = 0, var = 0;
      for (std::size_t i = 0; i < m; ++i)
        mean += dev(i, w) / static_cast<double>(m);
      for (std::size_t i = 0; i < m; ++i)
        var += (dev(i, w) - mean) * (dev(i, w) - mean) / static_cast<double>(m - 1);
      const double sd = std::sqrt(var);
      for (std::size_t i = 0; i < m; ++i) {
        const double z = sd > 0 ? std::fabs(dev(i, w) - mean) / sd : 0.0;
        mx[i] = std::max(mx[i], z);
      }
    }
    p.localSlope = rankPValues(mx);
    out.localSlopeMax = mx[0];
  }
  out.pLocalSlope = p.localSlope[0];
}

// The smallest p-value of the statistics used, negated so that larger is
// more extreme, ranked again among all members: a valid p-value for them
// together (its level holds whatever their dependence).
double combinedPValue(const PooledPValues& p, std::size_t m, const LineCheckOptions& options) {
  std::vector<double> s(m);
  for (std::size_t i = 0; i < m; ++i) {
    double least = 1.0;
    if (options.useQuadratic) least = std::min(least, p.quadratic[i]);
    if (options.usePolynomial) least = std::min(least, p.polynomial[i]);
    if (options.useLocalSlope) least = std::min(least, p.localSlope[i]);
    if (options.glsPoints >= 3) least = std::min(least, p.gls[i]);
    s[i] = -least;
  }
  return rankPValues(s)[0];
}

// Where the curve departs: residuals about each member's own line, the
// data's minus the resamples' mean, standardised by their spread; and the
// points departing most.
void departures(std::span<const double> x, std::span<const double> y,
                const std::vector<std::vector<double>>& resampleY, LineCheck& out) {
  const std::size_t n = x.size(), r = resampleY.size();
  std::vector<double> mean(n, 0.0), sq(n, 0.0);
  for (const std::vector<double>& c : resampleY) {
    const LeastSquaresLine l = leastSquaresLine(x, c);
    for (std::size_t k = 0; k < n; ++k) {
      const double e = c[k] - (l.intercept + l.slope * x[k]);
      mean[k] += e / static_cast<double>(r);
      sq[k] += e * e;
    }
  }
  out.departure.resize(n);
  out.departureZ.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double var = std::max(
        0.0, (sq[k] - static_cast<double>(r) * mean[k] * mean[k]) / static_cast<double>(r - 1));
    out.departure[k] = y[k] - (out.intercept + out.slope * x[k]) - mean[k];
    out.departureZ[k] = var > 0 ? out.departure[k] / std::sqrt(var) : 0.0;
  }
  std::vector<std::size_t> peaks;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = std::fabs(out.departureZ[k]);
    const bool left = k == 0 || a >= std::fabs(out.departureZ[k - 1]);
    const bool right = k + 1 == n || a > std::fabs(out.departureZ[k + 1]);
    if (a >= 2.0 && left && right) peaks.push_back(k);
  }
  std::sort(peaks.begin(), peaks.end(), [&](std::size_t a, std::size_t b) {
    return std::fabs(out.departureZ[a]) > std::fabs(out.departureZ[b]);
  });
  if (peaks.size() > 3) peaks.resize(3);
  out.worst = peaks;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> slopeWindows(std::span<const double> x,
                                                              double width) {
  std::vector<std::pair<std::size_t, std::size_t>> w;
  std::size_t lo = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i] - x[lo] >= width - 1e-12) {
      w.emplace_back(lo, i);
      lo = i;
    }
  }
  // A short tail joins the last window (or makes one if there is none).
  if (lo + 1 < x.size()) {
    if (w.empty())
      w.emplace_back(lo, x.size() - 1);
    else
      w.back().second = x.size() - 1;
  }
  return w;
}

LineCheck checkLine(std::span<const double> x, std::span<const double> y,
                    const std::vector<std::vector<double>>& resampleY,
                    const LineCheckOptions& options) {
  checkArguments(x, y, resampleY, options);
  const std::size_t n = x.size(), r = resampleY.size(), m = r + 1;
  const Member curve = [&](std::size_t i) -> std::span<const double> {
    return i == 0 ? y : std::span<const double>(resampleY[i - 1]);
  };

  LineCheck out;
  const LeastSquaresLine line = leastSquaresLine(x, y);
  out.slope = line.slope;
  out.intercept = line.intercept;
  out.resamples = static_cast<int>(r);

  PooledPValues p;
  smoothDeparture(x, curve, m, options, out, p);
  p.gls.assign(m, 1.0);
  if (options.glsPoints >= 3 && n >= 4)
    p.gls = rankPValues(glsCurvature(x, curve, m, options.glsPoints));
  out.pGlsCurvature = p.gls[0];
  localSlopeDeparture(x, curve, m, options.window, out, p);
  out.pValue = combinedPValue(p, m, options);
  out.warns = out.pValue <= options.level;
  departures(x, y, resampleY, out);
  return out;
}

}  // namespace lagsf::stats
