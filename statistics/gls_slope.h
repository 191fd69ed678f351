// The slope of ln(S(k) / (N - k)) against ln k by generalised least squares
// over lags 1..K, with the exact covariance of the log mean squares under
// fractional Brownian motion (lag_covariance.h) at the exponent the fit
// itself gives (feasible GLS: ordinary least squares first, then GLS at the
// exponent found, repeated).
//
// Why: neighbouring lags share most of their terms, so their log mean squares
// are strongly and unevenly correlated; least squares ignores that, and above
// H = 3/4 all of them carry a common slowly converging component that the
// fitted slope inherits. The GLS slope is the best linear unbiased
// combination of the K log mean squares for the model, which removes that
// component (as second differences x[j + 2k] - 2 x[j + k] + x[j] would) and
// weights the lags by what they really hold.
//
// Two fits live here. MeanSquareGls (below) is the default estimate: it fits
// the mean squares themselves. GlsSlope fits their logarithms and is kept for
// comparison: above H = 3/4 the logarithm bends the common component into the
// slope, and at H = 0.85-0.9 it was biased and 1.6 times Whittle's RMSE at
// N = 1,000 where MeanSquareGls matched Whittle (see DESIGN.md).
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace lagsf::stats::exponent {

struct GlsLine {
  double slope = 0.0;
  double intercept = 0.0;
  double slopeVariance = 0.0;  // (X' C^-1 X)^-1 [slope, slope]: exact when C is y's covariance
};

// Generalised least squares of y on x with covariance `cov` (n x n,
// row-major, positive definite: std::domain_error when its Cholesky factor
// fails, cholesky.h). Needs n >= 2 and x not all equal.
GlsLine glsLine(std::span<const double> x, std::span<const double> y, std::span<const double> cov);

// The fitted ordinates y_k = ln(S(k) / (N - k)), k = 1..lags, of sums
// `sums[k - 1]` of a series of `points` values.
std::vector<double> logMeanSquares(std::span<const double> sums, int points, int lags);

// The feasible GLS slope over lags 1..K of a series of N points. The GLS
// weights are computed at grid exponents 0.005, 0.015, ..., 0.995 when
// first needed and interpolated linearly between them. Not thread-safe (the
// grid is filled lazily).
class GlsSlope {
 public:
  static constexpr double kLowest = 0.005;
  static constexpr double kHighest = 0.995;

  // How the covariance is used. `ridge` adds ridge * its diagonal before
  // inverting (0: plain GLS); `biasCorrect` adds Var(y_k) / 2 to each y_k,
  // the second-order delta-method bias of a logarithm, E ln M = ln E M -
  // Var / 2, which GLS weights would otherwise amplify.
  struct Tuning {
    double ridge = 0.0;
    bool biasCorrect = false;
  };

  GlsSlope(int points, int lags) : GlsSlope(points, lags, Tuning{}) {}
  GlsSlope(int points, int lags, Tuning tuning);

  int lags() const { return lags_; }
  int points() const { return points_; }

  // The slope of y (y[k - 1] for lag k, `lags()` of them).
  double fit(std::span<const double> y);

  // The slope's variance under fBm at `hurst` (model-based, delta method).
  double slopeVariance(double hurst);

  // The GLS weights c at `hurst`: slope = sum_k c[k - 1] y_k (they sum to 0
  // and sum c_k ln k = 1).
  std::vector<double> weights(double hurst);

 private:
  struct Node {
    bool ready = false;
    std::vector<double> weights;
    double variance = 0.0;
    double offset = 0.0;  // sum_k c_k Var(y_k) / 2 with the bias correction, else 0
  };
  double offset(double hurst);
  const Node& node(int i);

  int points_;
  int lags_;
  Tuning tuning_;
  std::vector<double> x_;
  std::vector<Node> grid_;
};

}  // namespace lagsf::stats::exponent

namespace lagsf::stats::exponent {

// The exponent fitted to the mean squares themselves, M(k) = S(k) / (N - k)
// against sigma^2 k^2H, by generalised least squares on the relative
// residuals e_k = M(k) / (sigma^2 k^2H) - 1, whose covariance under fBm is
// the exact relative covariance R of the sums (lag_covariance.h):
//   minimise e' R^-1 e over sigma^2 (in closed form) and H (golden section),
// with R taken at the previous step's H (least squares on the logs first).
// Why the linear scale: above H = 3/4 every M(k) carries a common
// long-memory fluctuation, nearly sigma^2 k^2 Z; in the linear scale it is a
// direction GLS removes exactly, while the logarithm bends it into the
// slope (first-difference log fits are biased and noisy there). Returns the
// slope 2H; H is searched in [-0.25, 1]: below 0 so that the estimate is
// not cut at the lower edge, and at the upper edge the slope is the
// least-squares slope of the logs when that is above 2 (see fit()), else 2.
// A least-squares slope of the logs below -0.5, outside what any H of the
// search gives, is returned as it is: no interior H is reported for it.
class MeanSquareGls {
 public:
  static constexpr double kSearchLow = -0.25;
  static constexpr double kSearchHigh = 1.0;

  MeanSquareGls(int points, int lags);

  int lags() const { return lags_; }
  int points() const { return points_; }

  // The slope 2H of the mean squares m (m[k - 1] for lag k, `lags()` of
  // them, all positive).
  double fit(std::span<const double> m);

  // The model's variance of the slope at `hurst` (GLS variance on the
  // linearised problem).
  double slopeVariance(double hurst);

  // R^-1 at `hurst`, K x K row-major, interpolated between the grid's
  // nodes: the weights of the fit, for fits of other models to the same
  // mean squares (measurement_noise.h).
  std::vector<double> inverseAt(double hurst);

 private:
  struct Node {
    bool ready = false;
    std::vector<double> inverse;  // R^-1, K x K
    double variance = 0.0;
  };
  const Node& node(int i);

  int points_;
  int lags_;
  std::vector<double> lnK_;
  std::vector<Node> grid_;
  // The nodes are formed on first use; threads fitting at once share them.
  std::unique_ptr<std::mutex> nodeLock_ = std::make_unique<std::mutex>();
};

// The mean squares M(k) = S(k) / (N - k), k = 1..lags.
std::vector<double> meanSquares(std::span<const double> sums, int points, int lags);

}  // namespace lagsf::stats::exponent
