// Measurement noise: fBm seen through white noise, and the exponent that
// accounts for it.
//
// White noise e of variance eta^2 added to every value of a walk adds
// 2 eta^2 to the mean square of every lag: M(k) = sigma^2 k^2H + 2 eta^2.
// The floor weighs most at the first lags, where the default estimate
// (generalized least squares on the mean squares of lags 1..K) takes its
// information, so it pulls the estimate down, the more so the nearer H is
// to 1 (1 % of the variance moved it by -0.03 at H = 0.9, N = 50,000, and
// its interval missed). Here:
//
//   * the fit: M(k) = s k^2H + c over lags 1..K (K = min(50, N / 20)), by the same
//     generalized least squares on relative residuals with the sums' exact
//     relative covariance under fBm at one exponent (MeanSquareGls's weights:
//     at the default estimate's for the table and the resamples of the test,
//     at the simulated one for the replicates of the interval), c free (of
//     either sign) beside s and H;
//   * the test of c = 0: the floor's share of the first mean square,
//     c / (s + c), ranked among the same fit of fBm curves simulated at the
//     fitted exponent (the line check's resamples), one-sided;
//   * when it rejects: the H of the fit, 2H its slope, and its interval by
//     test inversion under fBm plus white noise of the fitted share
//     (replicates of fBm at each H, seen through white noise of variance
//     c / (2 s) of the increments' variance, fitted the same way; the
//     noise's normals shared across exponents as the fGn's are).
//
// Its level, power and the coverage of that interval are measured in
// tools/lagfit/README.md. Seeded and portable as the other simulations.
// Errors: std::invalid_argument for arguments outside the contracts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "statistics/gls_slope.h"
#include "statistics/slope_inversion.h"

namespace lagsf::stats {

// The last lag of the fit: enough lags beyond the floor to hold H, few
// enough that the sums' covariance (K^2 terms) and its inverse stay cheap.
inline constexpr int kFloorLags = 50;

struct FloorFit {
  double slope = 0.0;                                       // 2H
  double scale = 0.0;                                       // s
  double floor = 0.0;                                       // c = 2 eta^2
  double share() const { return floor / (scale + floor); }  // of M(1) in the model
};

// The fit of M(k) = s k^2H + c to mean squares m[k - 1], k = 1..K, with the
// weights `inverse` (K x K, row-major: R^-1 of the sums at an exponent,
// MeanSquareGls::inverseAt).
FloorFit fitFloor(std::span<const double> inverse, std::span<const double> m);

struct MeasurementNoise {
  int lags = 0;                         // K
  FloorFit fit;                         // the table's
  double pValue = 1.0;                  // of c = 0 against the resamples, one-sided
  int resamples = 0;                    // fBm curves it was ranked among
  bool warns = false;                   // pValue <= level and the share is above 0
  bool intervalMade = false;            // the inversion below was made (when it warns)
  int replicates = 0;                   // per exponent
  exponent::InversionResult inversion;  // the interval of H under fBm plus noise
};

// The test of c = 0 over lags 1..K (K = gls.lags()) of the table's sums
// `sums` (sums[k - 1], at least K of them) against `curves`, the ordinates
// ln(S(k) / (N - k)) of fBm resamples whose first K entries are lags 1..K;
// when it rejects at `level`, the interval with `replicates` per exponent
// (0: the test alone), drawn from `seed` on `threads`, told to
// progress(done, total).
MeasurementNoise checkMeasurementNoise(exponent::MeanSquareGls& gls, std::span<const double> sums,
                                       const std::vector<std::vector<double>>& curves, double level,
                                       int replicates, std::uint64_t seed, int threads,
                                       const std::function<void(int, int)>& progress = {});

}  // namespace lagsf::stats
