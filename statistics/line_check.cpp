// Monte Carlo lack-of-fit check of a log-log line, Hill's tail index and the
// scaling-range search. See line_check.h for the contracts.
#include "statistics/line_check.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>

namespace lagsf::stats {
namespace {

using Matrix = std::vector<std::vector<double>>;  // row-major, rows of equal length

[[noreturn]] void fail(const std::string& message) {
  throw std::invalid_argument(message);
}

struct Line {
  double slope = 0.0, intercept = 0.0;
};

Line leastSquares(std::span<const double> x, std::span<const double> y) {
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  Line line;
  line.slope = sxy / sxx;
  line.intercept = my - line.slope * mx;
  return line;
}

// Orthonormal (in the plain inner product over the points) polynomials of
// x of degree 0..p, by modified Gram-Schmidt on powers of x scaled to
// [-1, 1], which keeps the powers well conditioned. Returns columns.
Matrix orthonormalPolynomials(std::span<const double> x, int p, std::span<const double> w) {
  const std::size_t n = x.size();
  auto dot = [&](const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
      s += w[i] * a[i] * b[i];
    return s;
  };
  const double lo = x.front(), hi = x.back();
  std::vector<double> t(n);
  for (std::size_t i = 0; i < n; ++i)
    t[i] = (2 * x[i] - lo - hi) / (hi - lo);
  Matrix q;
  for (int d = 0; d <= p; ++d) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
      v[i] = d == 0 ? 1.0 : q.back()[i] * t[i];  // t times the previous one: stable
    for (int pass = 0; pass < 2; ++pass) {       // twice: re-orthogonalise
      for (const auto& u : q) {
        const double c = dot(u, v);
        for (std::size_t i = 0; i < n; ++i)
          v[i] -= c * u[i];
      }
    }
    const double norm = std::sqrt(dot(v, v));
    for (double& e : v)
      e /= norm;
    q.push_back(std::move(v));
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

// Mahalanobis distances of each row of v from the pooled mean under the
// pooled covariance (with a ridge of 1e-9 of the mean variance, so that a
// direction with no spread does not divide by zero).
std::vector<double> pooledHotelling(const Matrix& v) {
  const std::size_t m = v.size(), d = v[0].size();
  std::vector<double> mean(d, 0.0);
  for (const auto& row : v)
    for (std::size_t j = 0; j < d; ++j)
      mean[j] += row[j] / static_cast<double>(m);
  Matrix cov(d, std::vector<double>(d, 0.0));
  for (const auto& row : v)
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t b = 0; b <= a; ++b)
        cov[a][b] += (row[a] - mean[a]) * (row[b] - mean[b]) / static_cast<double>(m - 1);
  double trace = 0;
  for (std::size_t a = 0; a < d; ++a)
    trace += cov[a][a];
  const double ridge = 1e-9 * trace / static_cast<double>(d) + 1e-300;
  // Cholesky factor L (lower), cov = L L'.
  Matrix l(d, std::vector<double>(d, 0.0));
  for (std::size_t a = 0; a < d; ++a) {
    for (std::size_t b = 0; b <= a; ++b) {
      double s = cov[a][b] + (a == b ? ridge : 0.0);
      for (std::size_t c = 0; c < b; ++c)
        s -= l[a][c] * l[b][c];
      l[a][b] = a == b ? std::sqrt(std::max(s, ridge)) : s / l[b][b];
    }
  }
  std::vector<double> t(m), z(d);
  for (std::size_t i = 0; i < m; ++i) {
    double q = 0;
    for (std::size_t a = 0; a < d; ++a) {
      double s = v[i][a] - mean[a];
      for (std::size_t c = 0; c < a; ++c)
        s -= l[a][c] * z[c];
      z[a] = s / l[a][a];
      q += z[a] * z[a];
    }
    t[i] = q;
  }
  return t;
}

// Windows of ln k for the local slopes: consecutive runs of points, each
// spanning at least `width` in x (or the rest), with at least 2 points.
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

double slopeOver(std::span<const double> x, std::span<const double> y, std::size_t lo,
                 std::size_t hi) {
  return leastSquares(x.subspan(lo, hi - lo + 1), y.subspan(lo, hi - lo + 1)).slope;
}

// Cholesky factor (lower) of a symmetric positive definite matrix, with a
// ridge of 1e-9 of the mean diagonal against rounding.
Matrix cholesky(Matrix a) {
  const std::size_t d = a.size();
  double trace = 0;
  for (std::size_t i = 0; i < d; ++i)
    trace += a[i][i];
  const double ridge = 1e-9 * trace / static_cast<double>(d) + 1e-300;
  Matrix l(d, std::vector<double>(d, 0.0));
  for (std::size_t i = 0; i < d; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double s = a[i][j] + (i == j ? ridge : 0.0);
      for (std::size_t c = 0; c < j; ++c)
        s -= l[i][c] * l[j][c];
      l[i][j] = i == j ? std::sqrt(std::max(s, ridge)) : s / l[j][j];
    }
  }
  return l;
}

// Solves L z = b for lower-triangular L.
std::vector<double> forward(const Matrix& l, const std::vector<double>& b) {
  std::vector<double> z(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    double s = b[i];
    for (std::size_t c = 0; c < i; ++c)
      s -= l[i][c] * z[c];
    z[i] = s / l[i][i];
  }
  return z;
}

// The curvature by generalised least squares: at up to `points` points
// evenly spread in x, the quadratic coefficient of a fit of 1, t, t² under
// the pooled covariance of the curves there, for every member; returned as
// its squared distance from the pooled mean (larger is more extreme). Under
// fBm the ordinates of near lags are much more precise than those of far
// lags and strongly correlated; weighting by the covariance takes the
// curvature from where it is best measured.
std::vector<double> glsCurvature(std::span<const double> x,
                                 const std::function<std::span<const double>(std::size_t)>& curve,
                                 std::size_t members, int points) {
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
  const std::size_t d = idx.size();
  Matrix v(members, std::vector<double>(d));
  std::vector<double> mean(d, 0.0);
  for (std::size_t i = 0; i < members; ++i) {
    const auto c = curve(i);
    for (std::size_t j = 0; j < d; ++j) {
      v[i][j] = c[idx[j]];
      mean[j] += v[i][j] / static_cast<double>(members);
    }
  }
  Matrix cov(d, std::vector<double>(d, 0.0));
  for (const auto& row : v)
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t b = 0; b < d; ++b)
        cov[a][b] += (row[a] - mean[a]) * (row[b] - mean[b]) / static_cast<double>(members - 1);
  const Matrix l = cholesky(cov);
  // Whitened design columns 1, t, t² (t scaled to [-1, 1]).
  Matrix cols(3, std::vector<double>(d));
  for (std::size_t j = 0; j < d; ++j) {
    const double t = (2 * x[idx[j]] - x.front() - x.back()) / (x.back() - x.front());
    cols[0][j] = 1;
    cols[1][j] = t;
    cols[2][j] = t * t;
  }
  for (auto& c : cols)
    c = forward(l, c);
  // The quadratic coefficient is a' z with a the part of the whitened t²
  // orthogonal to the whitened 1 and t, over its squared length.
  std::vector<double> a = cols[2];
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<double> q0 = cols[0], q1 = cols[1];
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
  const double aa = std::inner_product(a.begin(), a.end(), a.begin(), 0.0);
  std::vector<double> coef(members);
  double cm = 0;
  for (std::size_t i = 0; i < members; ++i) {
    const std::vector<double> z = forward(l, v[i]);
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
  if (resampleY.size() < 19)
    fail("checkLine: needs at least 19 resamples to reach a p-value of 0.05, got " +
         std::to_string(resampleY.size()));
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

}  // namespace

LineCheck checkLine(std::span<const double> x, std::span<const double> y,
                    const std::vector<std::vector<double>>& resampleY,
                    const LineCheckOptions& options) {
  checkArguments(x, y, resampleY, options);
  const std::size_t n = x.size(), r = resampleY.size(), m = r + 1;
  // Member 0 is the data, members 1..r the resamples.
  const std::function<std::span<const double>(std::size_t)> curve =
      [&](std::size_t i) -> std::span<const double> {
    return i == 0 ? y : std::span<const double>(resampleY[i - 1]);
  };

  LineCheck out;
  const Line line = leastSquares(x, y);
  out.slope = line.slope;
  out.intercept = line.intercept;
  out.resamples = static_cast<int>(r);

  // Smooth departure: coefficients on polynomials of degree 2..p.
  const int p = std::min<int>(options.degree, static_cast<int>(n) - 1);
  // Point weights: 1, or the stretch of x each point stands for (half the
  // gap to each neighbour), so that every decade of lag counts alike.
  std::vector<double> weight(n, 1.0);
  if (options.spacingWeights) {
    for (std::size_t i = 0; i < n; ++i)
      weight[i] = ((i + 1 < n ? x[i + 1] : x[i]) - (i > 0 ? x[i - 1] : x[i])) / 2;
  }
  const Matrix q = orthonormalPolynomials(x, p, weight);
  out.dimensions = p - 1;
  Matrix coef(m, std::vector<double>(static_cast<std::size_t>(p - 1)));
  for (std::size_t i = 0; i < m; ++i) {
    const auto c = curve(i);
    for (int d = 2; d <= p; ++d)
      for (std::size_t k = 0; k < n; ++k)
        coef[i][d - 2] += weight[k] * q[d][k] * c[k];
  }
  const std::vector<double> t2 = pooledHotelling(coef);
  const std::vector<double> pPoly = rankPValues(t2);
  out.polynomialT2 = t2[0];
  out.pPolynomial = pPoly[0];
  // The quadratic coefficient alone: the most powerful direction for a
  // gentle bend over the whole range, which the Hotelling T² dilutes.
  Matrix quad(m, std::vector<double>(1));
  for (std::size_t i = 0; i < m; ++i)
    quad[i][0] = coef[i][0];
  const std::vector<double> pQuad = rankPValues(pooledHotelling(quad));
  std::vector<double> pGls(m, 1.0);
  if (options.glsPoints >= 3 && n >= 4)
    pGls = rankPValues(glsCurvature(x, curve, m, options.glsPoints));
  out.pGlsCurvature = pGls[0];
  out.pQuadratic = pQuad[0];

  // Local slopes minus the whole range's slope, standardised over the pool.
  const auto windows = slopeWindows(x, options.window);
  std::vector<double> pSlope(m, 1.0);
  if (windows.size() >= 2) {
    Matrix dev(m, std::vector<double>(windows.size()));
    for (std::size_t i = 0; i < m; ++i) {
      const auto c = curve(i);
      const double whole = leastSquares(x, c).slope;
      for (std::size_t w = 0; w < windows.size(); ++w)
        dev[i][w] = slopeOver(x, c, windows[w].first, windows[w].second) - whole;
    }
    std::vector<double> mx(m, 0.0);
    for (std::size_t w = 0; w < windows.size(); ++w) {
      double mean = 0, var = 0;
      for (std::size_t i = 0; i < m; ++i)
        mean += dev[i][w] / static_cast<double>(m);
      for (std::size_t i = 0; i < m; ++i)
        var += (dev[i][w] - mean) * (dev[i][w] - mean) / static_cast<double>(m - 1);
      const double sd = std::sqrt(var);
      for (std::size_t i = 0; i < m; ++i) {
        const double z = sd > 0 ? std::fabs(dev[i][w] - mean) / sd : 0.0;
        mx[i] = std::max(mx[i], z);
      }
    }
    pSlope = rankPValues(mx);
    out.localSlopeMax = mx[0];
  }
  out.pLocalSlope = pSlope[0];

  // The smallest p-value of the statistics used, negated so that larger is
  // more extreme, ranked again among all members: a valid p-value for them
  // together (its level holds whatever their dependence).
  std::vector<double> s(m);
  for (std::size_t i = 0; i < m; ++i) {
    double least = 1.0;
    if (options.useQuadratic) least = std::min(least, pQuad[i]);
    if (options.usePolynomial) least = std::min(least, pPoly[i]);
    if (options.useLocalSlope) least = std::min(least, pSlope[i]);
    if (options.glsPoints >= 3) least = std::min(least, pGls[i]);
    s[i] = -least;
  }
  out.pValue = rankPValues(s)[0];
  out.warns = out.pValue <= options.level;

  // Where the curve departs: residuals about each member's own line.
  std::vector<double> mean(n, 0.0), sq(n, 0.0), own(n);
  for (std::size_t i = 1; i < m; ++i) {
    const auto c = curve(i);
    const Line l = leastSquares(x, c);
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
    out.departure[k] = y[k] - (line.intercept + line.slope * x[k]) - mean[k];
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
  return out;
}

TailCheck checkTails(std::span<const double> increments, double share, double z) {
  if (increments.size() < 50)
    fail("checkTails: needs at least 50 increments, got " + std::to_string(increments.size()));
  if (!(share > 0 && share < 0.5))
    fail("checkTails: share must lie in (0, 0.5), got " + std::to_string(share));
  std::vector<double> v(increments.begin(), increments.end());
  for (double e : v)
    if (!std::isfinite(e)) fail("checkTails: an increment is not finite");
  std::vector<double> sorted = v;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (double& e : v)
    e = std::fabs(e - median);
  std::sort(v.begin(), v.end(), std::greater<double>());
  TailCheck out;
  out.k = std::max(10, static_cast<int>(share * static_cast<double>(v.size())));
  const double threshold = v[static_cast<std::size_t>(out.k)];
  if (!(threshold > 0))
    fail("checkTails: too many increments equal the median to estimate a tail index");
  double mean = 0;
  for (int i = 0; i < out.k; ++i)
    mean += std::log(v[static_cast<std::size_t>(i)] / threshold) / out.k;
  out.alpha = 1.0 / mean;
  out.upper = out.alpha * (1.0 + z / std::sqrt(static_cast<double>(out.k)));
  out.warns = out.upper < 2.0;
  return out;
}

double RangeFit::decades() const {
  return std::log10(static_cast<double>(lastLag) / static_cast<double>(firstLag));
}

namespace {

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
    const double slope = leastSquares(x, y).slope;
    const double step = options_.hurstStep;
    const double hurst = std::clamp(std::round(slope / 2 / step) * step, step, 1.0 - step);
    const Matrix& all = resamplesAt(hurst);
    Matrix part;
    part.reserve(all.size());
    std::vector<double> slopes;
    for (const auto& c : all) {
      part.emplace_back(c.begin() + (a - 1), c.begin() + b);
      slopes.push_back(leastSquares(x, part.back()).slope);
    }
    const LineCheck lc = checkLine(x, y, part, options_.check);
    RangeFit out;
    out.firstLag = a;
    out.lastLag = b;
    out.slope = lc.slope;
    out.intercept = lc.intercept;
    out.hurst = hurst;
    out.pValue = lc.pValue;
    std::sort(slopes.begin(), slopes.end());
    auto quantile = [&](double p) {
      const double pos = p * static_cast<double>(slopes.size() - 1);
      const std::size_t i = static_cast<std::size_t>(pos);
      const std::size_t j = std::min(i + 1, slopes.size() - 1);
      return slopes[i] + (pos - static_cast<double>(i)) * (slopes[j] - slopes[i]);
    };
    out.slopeLow = lc.slope - (quantile(0.975) - 2 * hurst);
    out.slopeHigh = lc.slope - (quantile(0.025) - 2 * hurst);
    return out;
  }

  bool accepted(const RangeFit& r) const { return r.pValue > options_.check.level; }

  const Matrix& resamplesAt(double hurst) {
    const long key = std::lround(hurst * 1e6);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    Matrix m = source_(hurst);
    if (m.size() < 19)
      fail("findScalingRange: the resample source gave " + std::to_string(m.size()) +
           " curves at H = " + std::to_string(hurst) + "; at least 19 are needed");
    for (const auto& c : m) {
      if (c.size() < y_.size())
        fail("findScalingRange: a resample curve at H = " + std::to_string(hurst) + " has " +
             std::to_string(c.size()) + " lags, fewer than the " + std::to_string(y_.size()) +
             " of the data");
      for (std::size_t k = 0; k < y_.size(); ++k)
        if (!std::isfinite(c[k]))
          fail("findScalingRange: a resample curve at H = " + std::to_string(hurst) +
               " is not finite at lag " + std::to_string(k + 1));
    }
    return cache_.emplace(key, std::move(m)).first->second;
  }

  int checked = 0;

 private:
  std::span<const double> y_;
  const ResampleSource& source_;
  const ScalingRangeOptions& options_;
  std::vector<double> x_;
  std::map<long, Matrix> cache_;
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
    // Gaussian elimination with partial pivoting on the 3 x 3 system.
    int order[3] = {0, 1, 2};
    bool singular = false;
    for (int p = 0; p < 3 && !singular; ++p) {
      int piv = p;
      for (int q = p + 1; q < 3; ++q)
        if (std::fabs(m[order[q]][p]) > std::fabs(m[order[piv]][p])) piv = q;
      std::swap(order[p], order[piv]);
      const double d = m[order[p]][p];
      if (std::fabs(d) < 1e-14) {
        singular = true;
        break;
      }
      for (int q = p + 1; q < 3; ++q) {
        const double f = m[order[q]][p] / d;
        for (int e = p; e < 3; ++e)
          m[order[q]][e] -= f * m[order[p]][e];
        r[order[q]] -= f * r[order[p]];
      }
    }
    if (singular) continue;
    double beta[3];
    for (int p = 2; p >= 0; --p) {
      double s = r[order[p]];
      for (int e = p + 1; e < 3; ++e)
        s -= m[order[p]][e] * beta[e];
      beta[p] = s / m[order[p]][p];
    }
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

}  // namespace

ScalingRange findScalingRange(std::span<const double> y, const ResampleSource& source,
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
  if (!source) fail("findScalingRange: no resample source");

  RangeChecker checker(y, source, options);
  ScalingRange out;
  const RangeFit whole = checker.check(1, K);
  if (checker.accepted(whole)) {
    out.wholeRangeIsLine = true;
    out.range = whole;
    out.rangesChecked = checker.checked;
    return out;
  }

  // Every candidate range on the grid, longest first.
  const std::vector<int> g = gridLags(K, options.perDecade);
  std::vector<std::pair<int, int>> candidates;
  for (std::size_t i = 0; i < g.size(); ++i)
    for (std::size_t j = i + 1; j < g.size(); ++j)
      if (g[j] - g[i] + 1 >= options.minLags && !(g[i] == 1 && g[j] == K))
        candidates.emplace_back(g[i], g[j]);
  auto length = [](const std::pair<int, int>& c) {
    return std::log(static_cast<double>(c.second) / c.first);
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const auto& a, const auto& b) { return length(a) > length(b); });

  // The longest accepted range: check in order of length; among ranges of
  // the same length as the first accepted one, keep the largest p-value.
  std::vector<RangeFit> accepted;
  std::optional<RangeFit> best;
  for (const auto& c : candidates) {
    if (best && length(c) < std::log(static_cast<double>(best->lastLag) / best->firstLag) - 1e-12)
      break;
    const RangeFit r = checker.check(c.first, c.second);
    if (checker.accepted(r)) {
      accepted.push_back(r);
      if (!best || r.pValue > best->pValue) best = r;
    }
  }
  if (!best)
    fail("findScalingRange: no range of at least " + std::to_string(options.minLags) +
         " lags passes the line check");
  out.range = *best;
  out.shortOfDecade = best->decades() < options.minDecades - 1e-12;

  // The other side: the longest accepted range below the best one's middle
  // (starting below it) or above it (ending past it).
  const double middle = std::sqrt(static_cast<double>(best->firstLag) * best->lastLag);
  std::optional<RangeFit> other;
  for (const auto& c : candidates) {
    const bool below = c.first < best->firstLag && c.second <= middle;
    const bool above = c.first >= middle && c.second > best->lastLag;
    if (!below && !above) continue;
    if (other &&
        length(c) < std::log(static_cast<double>(other->lastLag) / other->firstLag) - 1e-12)
      break;
    const RangeFit r = checker.check(c.first, c.second);
    if (checker.accepted(r) && (!other || r.pValue > other->pValue)) other = r;
  }
  out.other = other;

  if (other) {
    const RangeFit& lo = other->firstLag < best->firstLag ? *other : *best;
    const RangeFit& hi = other->firstLag < best->firstLag ? *best : *other;
    // A continuous two-line (hinge) fit over every lag from 1 to the end of
    // the upper range: the break is the crossover. It does not hang on where
    // exactly the two accepted ranges happen to end, which the check's
    // limited power on gentle bends leaves loose (an accepted range often
    // swallows part of the transition, so the lags below the lower range
    // are kept); lags past the upper range, where the curve left its line
    // (a cycle's turn, a saturation), are not.
    const int a = 1, b = hi.lastLag;
    std::vector<double> u, w, yy;
    for (int k = a; k <= b; ++k) {
      u.push_back(std::log(static_cast<double>(k)));
      yy.push_back(y[static_cast<std::size_t>(k - 1)]);
    }
    w = spacingOf(u);
    const Hinge fit = fitHinge(u, yy, w);
    if (fit.found) {
      out.crossover = std::exp(fit.breakAt);
      // Its interval: the fitted hinge plus each resample's departure from
      // the resamples' mean curve (at the lower range's exponent below the
      // break, the upper's above), refitted; the 2.5 and 97.5 % points.
      const Matrix& rl = checker.resamplesAt(lo.hurst);
      const Matrix& rh = checker.resamplesAt(hi.hurst);
      auto meanCurve = [&](const Matrix& r) {
        std::vector<double> mc(u.size(), 0.0);
        for (const auto& c : r)
          for (std::size_t i = 0; i < u.size(); ++i)
            mc[i] += c[static_cast<std::size_t>(a - 1) + i] / static_cast<double>(r.size());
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
          ys[i] = fit.at(u[i]) + c[static_cast<std::size_t>(a - 1) + i] - m;
        }
        const Hinge h = fitHinge(u, ys, w);
        if (h.found) breaks.push_back(h.breakAt);
      }
      if (breaks.size() >= 2) {
        std::sort(breaks.begin(), breaks.end());
        auto at = [&](double p) {
          const double pos = p * static_cast<double>(breaks.size() - 1);
          const std::size_t i = static_cast<std::size_t>(pos);
          const std::size_t j = std::min(i + 1, breaks.size() - 1);
          return breaks[i] + (pos - static_cast<double>(i)) * (breaks[j] - breaks[i]);
        };
        out.crossoverLow = std::exp(at(0.025));
        out.crossoverHigh = std::exp(at(0.975));
      }
    }
  }
  out.rangesChecked = checker.checked;
  return out;
}

}  // namespace lagsf::stats
