#include "statistics/gls_slope.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "statistics/cholesky.h"
#include "statistics/fgn.h"
#include "statistics/golden_section.h"
#include "statistics/lag_covariance.h"
#include "statistics/least_squares.h"

namespace lagsf::stats::exponent {
namespace {

constexpr int kNodes = 100;  // 0.005 + 0.01 i, i = 0..99
constexpr double kStep = 0.01;

// The Cholesky factor of a covariance that must have one: std::domain_error
// otherwise, which is the GLS fits' policy (their callers keep a ridge of
// their own on the diagonal, see stabilise).
Cholesky factorOf(std::span<const double> cov, std::size_t n) {
  Cholesky factor(Matrix(n, n, std::vector<double>(cov.begin(), cov.end())));
  if (!factor.usable()) throw std::domain_error("glsLine: covariance not positive definite");
  return factor;
}

// The slope row of (X' C^-1 X)^-1 X' C^-1 for X = [1, x], and its variance.
void glsWeights(std::span<const double> x, const Cholesky& factor, std::vector<double>& c,
                double& variance) {
  const std::size_t n = x.size();
  std::vector<double> u(n, 1.0), v(x.begin(), x.end());
  factor.solve(u);  // C^-1 1
  factor.solve(v);  // C^-1 x
  double a11 = 0, a12 = 0, a22 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    a11 += u[i];
    a12 += v[i];  // 1' C^-1 x
    a22 += x[i] * v[i];
  }
  const double det = a11 * a22 - a12 * a12;
  if (!(det > 0.0)) throw std::domain_error("glsLine: x has no spread");
  // slope row of A^-1 [1'; x'] C^-1 = (-a12 u' + a11 v') / det
  c.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    c[i] = (a11 * v[i] - a12 * u[i]) / det;
  variance = a11 / det;
}

// Adds 1e-11 of the mean variance to the diagonal: near H = 1 and at large N
// the exact covariance of many lags is so ill-conditioned (10^14 and more)
// that its smallest eigenvalues are rounding noise; this floor leaves every
// well-conditioned case unchanged to far below the estimator's precision.
void stabilise(std::vector<double>& cov, std::size_t n) {
  double mean = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    mean += cov[i * n + i];
  mean /= static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i)
    cov[i * n + i] += 1e-11 * mean;
}

}  // namespace

GlsLine glsLine(std::span<const double> x, std::span<const double> y, std::span<const double> cov) {
  const std::size_t n = x.size();
  if (n < 2 || y.size() != n || cov.size() != n * n)
    throw std::invalid_argument("glsLine: sizes disagree or fewer than 2 points");
  GlsLine line;
  std::vector<double> c;
  const Cholesky factor = factorOf(cov, n);
  glsWeights(x, factor, c, line.slopeVariance);
  // Intercept: the GLS mean of y - slope x.
  std::vector<double> u(n, 1.0);
  factor.solve(u);
  double su = 0.0, sr = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    line.slope += c[i] * y[i];
  for (std::size_t i = 0; i < n; ++i) {
    su += u[i];
    sr += u[i] * (y[i] - line.slope * x[i]);
  }
  line.intercept = sr / su;
  return line;
}

std::vector<double> logMeanSquares(std::span<const double> sums, int points, int lags) {
  std::vector<double> y(static_cast<std::size_t>(lags));
  for (int k = 1; k <= lags; ++k)
    y[k - 1] = portableLog(sums[k - 1] / (points - k));
  return y;
}

GlsSlope::GlsSlope(int points, int lags, Tuning tuning)
    : points_(points), lags_(lags), tuning_(tuning), grid_(kNodes) {
  if (lags < 3 || points <= 2 * lags)
    throw std::invalid_argument("GlsSlope: needs K >= 3 and N > 2 K");
  for (int k = 1; k <= lags; ++k)
    x_.push_back(portableLog(static_cast<double>(k)));
}

const GlsSlope::Node& GlsSlope::node(int i) {
  Node& nd = grid_[static_cast<std::size_t>(i)];
  if (!nd.ready) {
    const double h = kLowest + kStep * i;
    std::vector<double> cov = logMeanSquareCovariance(points_, lags_, h);
    stabilise(cov, static_cast<std::size_t>(lags_));
    std::vector<double> diagonal(static_cast<std::size_t>(lags_));
    for (int k = 0; k < lags_; ++k)
      diagonal[k] = cov[static_cast<std::size_t>(k) * lags_ + k];
    if (tuning_.ridge > 0.0)
      for (int k = 0; k < lags_; ++k)
        cov[static_cast<std::size_t>(k) * lags_ + k] *= 1.0 + tuning_.ridge;
    glsWeights(x_, factorOf(cov, static_cast<std::size_t>(lags_)), nd.weights, nd.variance);
    if (tuning_.ridge > 0.0) {  // the weights' true variance, c' C c, under the model
      for (int k = 0; k < lags_; ++k)
        cov[static_cast<std::size_t>(k) * lags_ + k] = diagonal[k];
      nd.variance = 0.0;
      for (int k = 0; k < lags_; ++k)
        for (int l = 0; l < lags_; ++l)
          nd.variance +=
              nd.weights[k] * cov[static_cast<std::size_t>(k) * lags_ + l] * nd.weights[l];
    }
    nd.offset = 0.0;
    if (tuning_.biasCorrect)
      for (int k = 0; k < lags_; ++k)
        nd.offset += nd.weights[k] * diagonal[k] / 2;
    nd.ready = true;
  }
  return nd;
}

std::vector<double> GlsSlope::weights(double hurst) {
  const double h = std::clamp(hurst, kLowest, kHighest);
  const double pos = (h - kLowest) / kStep;
  const int i = std::min(static_cast<int>(pos), kNodes - 2);
  const double t = pos - i;
  const Node& a = node(i);
  const Node& b = node(i + 1);
  std::vector<double> c(static_cast<std::size_t>(lags_));
  for (int k = 0; k < lags_; ++k)
    c[k] = (1 - t) * a.weights[k] + t * b.weights[k];
  return c;
}

double GlsSlope::slopeVariance(double hurst) {
  const double h = std::clamp(hurst, kLowest, kHighest);
  const double pos = (h - kLowest) / kStep;
  const int i = std::min(static_cast<int>(pos), kNodes - 2);
  const double t = pos - i;
  return (1 - t) * node(i).variance + t * node(i + 1).variance;
}

double GlsSlope::offset(double hurst) {
  const double h = std::clamp(hurst, kLowest, kHighest);
  const double pos = (h - kLowest) / kStep;
  const int i = std::min(static_cast<int>(pos), kNodes - 2);
  const double t = pos - i;
  return (1 - t) * node(i).offset + t * node(i + 1).offset;
}

double GlsSlope::fit(std::span<const double> y) {
  // Ordinary least squares to start.
  double slope = leastSquaresLine(x_, y.first(static_cast<std::size_t>(lags_))).slope;
  // GLS at the exponent of the previous step; three steps settle it (the
  // weights change slowly with H).
  for (int step = 0; step < 3; ++step) {
    const std::vector<double> c = weights(slope / 2);
    double next = offset(slope / 2);
    for (int k = 0; k < lags_; ++k)
      next += c[k] * y[k];
    if (std::fabs(next - slope) < 1e-10) {
      slope = next;
      break;
    }
    slope = next;
  }
  return slope;
}

}  // namespace lagsf::stats::exponent

namespace lagsf::stats::exponent {

std::vector<double> meanSquares(std::span<const double> sums, int points, int lags) {
  std::vector<double> m(static_cast<std::size_t>(lags));
  for (int k = 1; k <= lags; ++k)
    m[k - 1] = sums[k - 1] / (points - k);
  return m;
}

MeanSquareGls::MeanSquareGls(int points, int lags) : points_(points), lags_(lags), grid_(kNodes) {
  if (lags < 3 || points <= 2 * lags)
    throw std::invalid_argument("MeanSquareGls: needs K >= 3 and N > 2 K");
  for (int k = 1; k <= lags; ++k)
    lnK_.push_back(portableLog(static_cast<double>(k)));
}

const MeanSquareGls::Node& MeanSquareGls::node(int i) {
  const std::lock_guard<std::mutex> hold(*nodeLock_);
  Node& nd = grid_[static_cast<std::size_t>(i)];
  if (!nd.ready) {
    const double h = GlsSlope::kLowest + kStep * i;
    std::vector<double> cov = logMeanSquareCovariance(points_, lags_, h);
    const std::size_t n = static_cast<std::size_t>(lags_);
    stabilise(cov, n);
    const Cholesky factor = factorOf(cov, n);
    nd.inverse.assign(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      std::vector<double> e(n, 0.0);
      e[j] = 1.0;
      factor.solve(e);
      for (std::size_t i2 = 0; i2 < n; ++i2)
        nd.inverse[i2 * n + j] = e[i2];
    }
    // Linearised: e_k ~ -d ln sigma^2 - 2 dH ln k, so the slope's variance
    // is that of the GLS line in the logs with covariance R.
    std::vector<double> c;
    glsWeights(lnK_, factor, c, nd.variance);
    nd.ready = true;
  }
  return nd;
}

std::vector<double> MeanSquareGls::inverseAt(double hurst) {
  const double h = std::clamp(hurst, GlsSlope::kLowest, GlsSlope::kHighest);
  const double pos = (h - GlsSlope::kLowest) / kStep;
  const int i = std::min(static_cast<int>(pos), kNodes - 2);
  const double t = pos - i;
  const Node& a = node(i);
  const Node& b = node(i + 1);
  std::vector<double> r(a.inverse.size());
  for (std::size_t j = 0; j < r.size(); ++j)
    r[j] = (1 - t) * a.inverse[j] + t * b.inverse[j];
  return r;
}

double MeanSquareGls::slopeVariance(double hurst) {
  const double h = std::clamp(hurst, GlsSlope::kLowest, GlsSlope::kHighest);
  const double pos = (h - GlsSlope::kLowest) / kStep;
  const int i = std::min(static_cast<int>(pos), kNodes - 2);
  const double t = pos - i;
  return (1 - t) * node(i).variance + t * node(i + 1).variance;
}

namespace {

// One step's contrast of MeanSquareGls::fit: with w_k = M(k) / d_k, the mean
// squares over the previous step's model values d_k (fixed while H moves),
// and f_k = k^(2 (H - h0)) the model's shape relative to them, the scale s
// that minimises (w - s f)' A (w - s f) in closed form, and that minimum.
class StepContrast {
 public:
  StepContrast(const std::vector<double>& inverse, std::span<const double> lnK,
               std::vector<double> w, double h0)
      : a_(inverse), lnK_(lnK), w_(std::move(w)), h0_(h0), n_(lnK.size()), f_(n_), r_(n_), aw_(n_) {
    for (std::size_t i = 0; i < n_; ++i) {
      double s = 0;
      for (std::size_t j = 0; j < n_; ++j)
        s += a_[i * n_ + j] * w_[j];
      aw_[i] = s;
    }
  }

  // The contrast at exponent `hh`; the best scale in *scale when asked.
  double operator()(double hh, double* scale = nullptr) const {
    for (std::size_t k = 0; k < n_; ++k)
      f_[k] = portableExp(2 * (hh - h0_) * lnK_[k]);
    double fAw = 0, fAf = 0;
    for (std::size_t i = 0; i < n_; ++i) {
      double s = 0;
      for (std::size_t j = 0; j < n_; ++j)
        s += a_[i * n_ + j] * f_[j];
      fAf += f_[i] * s;
      fAw += f_[i] * aw_[i];
    }
    const double best = fAw / fAf;
    if (scale) *scale = best;
    // r' A r of the residuals themselves, not w'Aw - (f'Aw)^2 / f'Af: the
    // difference of two large numbers would blur the minimum.
    for (std::size_t k = 0; k < n_; ++k)
      r_[k] = w_[k] - best * f_[k];
    double rAr = 0;
    for (std::size_t i = 0; i < n_; ++i) {
      double s = 0;
      for (std::size_t j = 0; j < n_; ++j)
        s += a_[i * n_ + j] * r_[j];
      rAr += r_[i] * s;
    }
    return rAr;
  }

 private:
  const std::vector<double>& a_;
  std::span<const double> lnK_;
  std::vector<double> w_;
  double h0_;
  std::size_t n_;
  mutable std::vector<double> f_, r_;
  std::vector<double> aw_;
};

}  // namespace

double MeanSquareGls::fit(std::span<const double> m) {
  const int n = lags_;
  // Least squares on the logs to start.
  std::vector<double> lnM(n);
  for (int k = 0; k < n; ++k)
    lnM[k] = portableLog(m[k]);
  const LeastSquaresLine start = leastSquaresLine(lnK_, lnM);
  const double logSlope = start.slope;
  // A curve that falls faster than fBm of any H in the search falls (slope
  // below 2 kSearchLow: a corrupted or hand-made table) has no minimum of
  // the contrast inside it; the golden section would still settle on some
  // interior H, 0.32 for a slope of -2. The least-squares slope of the logs
  // stands instead, past the edge, as it does past H = 1 below.
  if (logSlope < 2 * kSearchLow) return logSlope;
  double h = std::clamp(logSlope / 2, kSearchLow, kSearchHigh);
  double lnScale = start.meanY - 2 * h * start.meanX;
  for (int step = 0; step < 4; ++step) {
    // Residuals scaled by the previous step's model values d_k, which stay
    // fixed while H moves: r_k = (M(k) - s k^2H) / d_k, so the estimating
    // equation has mean zero at the true H.
    const std::vector<double> a = inverseAt(h);
    std::vector<double> w(n);
    for (int k = 0; k < n; ++k)
      w[k] = portableExp(lnM[k] - lnScale - 2 * h * lnK_[k]);
    const StepContrast contrast(a, lnK_, std::move(w), h);
    const double width = step == 0 ? 0.3 : 0.1;
    const double next = goldenSectionMinimum([&](double hh) { return contrast(hh); },
                                             std::max(kSearchLow, h - width),
                                             std::min(kSearchHigh, h + width), 1e-7);
    double bestScale = 0.0;
    contrast(next, &bestScale);
    lnScale += portableLog(std::max(bestScale, 1e-300));
    const bool settled = std::fabs(next - h) < 1e-6;
    h = next;
    if (settled) break;
  }
  // At H = 1 the model's power law k^2H meets the direction of the common
  // long-memory fluctuation (k^(2 - 2H) relative), so the contrast is flat
  // there and says nothing about how far past 1 the data lie. The least-
  // squares slope of the logs, kept at 2 or above, says it instead: a series
  // smoother than any fBm (a trend) then lies past every simulated slope.
  if (h >= kSearchHigh - 1e-6) return std::max(2.0, logSlope);
  return 2 * h;
}

}  // namespace lagsf::stats::exponent
