// The magnitudes of a series' increments and their cumulants (Delour, Muzy
// and Arneodo 2001): the evidence of a cascade that needs no moment of high
// order.
//
// For a log-normal cascade (the multifractal random walk of mrw.h) the
// log-magnitude of an increment, ln |x[j+k] - x[j]|, is the logarithm of a
// Gaussian noise plus the cascade's log-volatility omega, so
//
//   * across scales, its cumulants are lines in ln k: the mean rises with
//     slope c1 = zeta'(0), the variance falls with slope -c2 (c2 = lambda2
//     = -zeta''(0), the curvature of zeta(q)), the third cumulant moves with
//     slope c3 = zeta'''(0) (0 for the log-normal cascade);
//   * across positions, the covariance of the lag-1 log-magnitudes is
//     lambda2 ln(T / (tau + 1)) for tau < T, T the integral scale: a line in
//     ln(tau + 1) of slope -lambda2, down to 0 at T.
//
// Walks of independent steps (whatever their law) have no covariance of
// their magnitudes past tau = 0; a Gaussian process of correlation rho(tau)
// has the covariance of ln |X| and ln |Y| of a bivariate normal (about
// rho^2 / 2), which is taken off (excessMagnitudeCovariance), so that fBm
// of any H has none; and a short-memory volatility (GARCH) has one that
// falls off exponentially in tau, not linearly in ln tau. The excess
// covariance's slope is this library's lambda2 of the magnitudes; its shape
// tells a cascade from volatility clustering.
//
// Magnitudes: m[j] = ln |x[j+1] - x[j]|, NaN where the increment touches a
// gap (NaN) or is 0 (a repeated value has no logarithm and says nothing of
// the volatility). Every mean below is over the pairs where both are
// present. Logarithms are portableLog, sums plain and in increasing j, so
// the bits are the same on every machine.
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

// The lag-1 log-magnitudes of x (x.size() - 1 values; empty for fewer than
// two values).
std::vector<double> logMagnitudes(std::span<const double> x);

// The lags tau of the covariance: about ten a decade, 1 and every
// distinct round(10^(i / 10)) up to `last` (at least 1), increasing.
std::vector<int> magnitudeLags(int last);

// The covariance of m at each lag tau of `taus`: over the pairs (j, j + tau)
// with both present, mean(m[j] m[j+tau]) - mean(m[j]) mean(m[j+tau]) (each
// mean over those pairs; m is centred on its mean first so that the
// difference does not cancel). NaN at a lag with fewer than 2 such pairs.
//   m = {1, 3, 2, 6}, tau 1: pairs (1,3), (3,2), (2,6):
//   mean(ab) - mean(a) mean(b) = (3 + 6 + 12) / 3 - 2 * (11 / 3) = -1/3
std::vector<double> magnitudeCovariance(std::span<const double> m, std::span<const int> taus);

// Cov(ln |X|, ln |Y|) for standard bivariate normal X, Y of correlation
// rho: (1/4) sum_{n >= 1} ((n - 1)!)^2 rho^2n / ((1/2)_n n!) (from the
// moments E |X|^a |Y|^b, a hypergeometric series in rho^2): rho^2 / 2 for
// small rho, pi^2 / 8 = Var ln |X| at |rho| = 1.
double gaussianMagnitudeCovariance(double rho);

// The sample autocorrelation of the lag-1 increments of x at each lag of
// `taus`, over the pairs of increments without a gap (about the
// increments' mean, divided by their variance). NaN with fewer than 2 pairs.
std::vector<double> incrementCorrelation(std::span<const double> x, std::span<const int> taus);

// What the magnitudes' covariance holds beyond the increments' linear
// correlations: magnitudeCovariance(logMagnitudes(x)) less
// gaussianMagnitudeCovariance(incrementCorrelation(x)) at each lag. A
// Gaussian process of any correlations (fBm of any H) has none of it; a
// cascade's log-volatility, or a short memory's, is all of it.
std::vector<double> excessMagnitudeCovariance(std::span<const double> x, std::span<const int> taus);

// The cumulants of ln |x[j+k] - x[j]| at each lag k of `lags`, over the
// pairs without a gap whose increment is not 0: mean, variance and third
// central moment (each divided by the count). NaN at a lag with fewer than
// 3 such pairs.
struct MagnitudeCumulants {
  std::vector<int> lags;
  std::vector<double> mean, variance, third;
};
MagnitudeCumulants magnitudeCumulants(std::span<const double> x, std::span<const int> lags);

// The cascade's exponents from the cumulants across scales: the
// least-squares slopes against ln k of the mean (c1), of minus the variance
// (c2) and of the third cumulant (c3), over the lags where all three are
// finite; NaN with fewer than 3 of them.
struct CascadeSlopes {
  double c1 = 0.0, c2 = 0.0, c3 = 0.0;
};
CascadeSlopes cascadeSlopes(const MagnitudeCumulants& cumulants);

// What the covariance of the magnitudes says, from its values at the lags
// of a MagnitudeModel (lags with a NaN covariance are passed over):
//   lambda2      minus the least-squares slope of C(tau) against
//                ln(tau + 1): the cascade's lambda2
//   integralScale  T of the log model that fits best in least squares,
//                C(tau) = c0 + lambda2 max(0, ln(T / (tau + 1))) (c0 free:
//                centring on the sample's mean shifts the whole curve),
//                over T from 2 to the record's length in steps of a tenth
//                of a decade: the length itself when the line does not end
//                inside the record
//   memoryTime   tau_c of the best exponential model, C(tau) = c0 + b
//                exp(-tau / tau_c), over tau_c from 1/2 to the last lag in
//                steps of a tenth of a decade
//   shortMemory  the exponential model leaves less of the squares than the
//                log model does (each with its constant and one
//                coefficient at the best point of its grid), with b > 0:
//                the correlations fall off as a short memory's do
//                (volatility clustering), not as a cascade's
// Every field is NaN (shortMemory false) with fewer than 4 finite lags.
struct MagnitudeCorrelation {
  double lambda2 = 0.0;
  double integralScale = 0.0;
  double memoryTime = 0.0;
  double residualLog = 0.0, residualExponential = 0.0;  // the two models' sums of squares
  bool shortMemory = false;
};

// The two models' curves at the lags, made once for a record's length, so
// that one fit costs a few thousand operations whatever the length.
// std::invalid_argument for a length below 2 or no lag.
class MagnitudeModel {
 public:
  MagnitudeModel(int length, std::vector<int> taus);
  MagnitudeCorrelation fit(std::span<const double> covariance) const;
  const std::vector<int>& taus() const { return taus_; }

 private:
  int length_;
  std::vector<int> taus_;
  std::vector<double> lnTau_;                   // ln(tau + 1)
  std::vector<double> scales_;                  // the T of the grid
  std::vector<std::vector<double>> logCurves_;  // per T: max(0, ln(T / (tau + 1)))
  std::vector<double> times_;                   // the tau_c of the grid
  std::vector<std::vector<double>> expCurves_;  // per tau_c: exp(-tau / tau_c)
};

// The whole summary of one series (the data or a simulated walk): the fit
// of the excess covariance at the model's lags and the slopes of the
// cumulants over `lags`.
struct MagnitudeSummary {
  MagnitudeCorrelation correlation;
  CascadeSlopes slopes;
};
MagnitudeSummary summariseMagnitudes(std::span<const double> x, const MagnitudeModel& model,
                                     std::span<const int> lags);

}  // namespace lagsf::stats
