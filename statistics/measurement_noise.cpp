// fBm seen through white noise. See measurement_noise.h.
#include "statistics/measurement_noise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "statistics/constants.h"
#include "statistics/fgn.h"
#include "statistics/golden_section.h"
#include "statistics/least_squares.h"
#include "statistics/resample_sums.h"
#include "statistics/worker_threads.h"

namespace lagsf::stats {
namespace {

// The range of H searched, as the default estimate's.
constexpr double kLowest = exponent::MeanSquareGls::kSearchLow;
constexpr double kHighest = exponent::MeanSquareGls::kSearchHigh;

// One step's contrast: with w_k = m_k / d_k (d the previous step's model
// values), the scale and floor (a, b) that minimise (w - a f - b g)' A (w -
// a f - b g) for f_k = k^2H / d_k, g_k = 1 / d_k, in closed form, and that
// minimum.
class FloorContrast {
 public:
  FloorContrast(std::span<const double> inverse, std::span<const double> lnK,
                std::span<const double> m, std::vector<double> d)
      : a_(inverse),
        lnK_(lnK),
        n_(lnK.size()),
        d_(std::move(d)),
        w_(n_),
        g_(n_),
        ag_(n_),
        aw_(n_),
        f_(n_),
        af_(n_) {
    for (std::size_t k = 0; k < n_; ++k) {
      w_[k] = m[k] / d_[k];
      g_[k] = 1.0 / d_[k];
    }
    multiply(g_, ag_);
    multiply(w_, aw_);
  }

  double operator()(double hurst, double* scale = nullptr, double* floor = nullptr) const {
    for (std::size_t k = 0; k < n_; ++k)
      f_[k] = portableExp(2 * hurst * lnK_[k]) / d_[k];
    multiply(f_, af_);
    const double ff = dot(f_, af_), fg = dot(f_, ag_), gg = dot(g_, ag_);
    const double fw = dot(f_, aw_), gw = dot(g_, aw_);
    const double det = ff * gg - fg * fg;
    double a = 0, b = 0;
    if (det > 1e-12 * ff * gg) {
      a = (fw * gg - gw * fg) / det;
      b = (gw * ff - fw * fg) / det;
    } else {  // the floor and the power law cannot be told apart (H near 0)
      a = fw / ff;
    }
    if (scale) *scale = a;
    if (floor) *floor = b;
    // r' A r of the residuals themselves, A r from the products at hand.
    double rAr = 0;
    for (std::size_t k = 0; k < n_; ++k)
      rAr += (w_[k] - a * f_[k] - b * g_[k]) * (aw_[k] - a * af_[k] - b * ag_[k]);
    return rAr;
  }

 private:
  void multiply(const std::vector<double>& v, std::vector<double>& out) const {
    for (std::size_t i = 0; i < n_; ++i) {
      double s = 0;
      for (std::size_t j = 0; j < n_; ++j)
        s += a_[i * n_ + j] * v[j];
      out[i] = s;
    }
  }
  static double dot(const std::vector<double>& u, const std::vector<double>& v) {
    double s = 0;
    for (std::size_t i = 0; i < u.size(); ++i)
      s += u[i] * v[i];
    return s;
  }

  std::span<const double> a_;
  std::span<const double> lnK_;
  std::size_t n_;
  std::vector<double> d_, w_, g_, ag_, aw_;
  mutable std::vector<double> f_, af_;
};

}  // namespace

FloorFit fitFloor(std::span<const double> inverse, std::span<const double> m) {
  const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(inverse.size()))));
  if (static_cast<int>(m.size()) < n)
    throw std::invalid_argument("fitFloor: " + std::to_string(m.size()) +
                                " mean squares, fewer than the " + std::to_string(n) + " lags");
  std::vector<double> lnK(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k)
    lnK[k - 1] = portableLog(static_cast<double>(k));
  // From the least-squares slope of the logs, with no floor.
  std::vector<double> lnM(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    lnM[k] = portableLog(m[k]);
  double h = std::clamp(leastSquaresLine(lnK, lnM).slope / 2, kLowest, kHighest);
  std::vector<double> d(m.begin(), m.begin() + n);
  FloorFit fit;
  fit.scale = m[0];
  for (int step = 0; step < 6; ++step) {
    const FloorContrast contrast(inverse, lnK, m, d);
    const double width = step == 0 ? 0.3 : 0.1;
    const double next =
        goldenSectionMinimum([&](double hh) { return contrast(hh); }, std::max(kLowest, h - width),
                             std::min(kHighest, h + width), 1e-7);
    contrast(next, &fit.scale, &fit.floor);
    const bool settled = std::fabs(next - h) < 1e-5;
    h = next;
    // The next step's residuals are relative to this one's model.
    for (int k = 0; k < n; ++k)
      d[k] = std::max(fit.scale * portableExp(2 * h * lnK[k]) + fit.floor, 1e-3 * m[k]);
    if (settled) break;
  }
  fit.slope = 2 * h;
  return fit;
}

namespace {

// The replicates of fBm at h seen through white noise of variance
// `noiseVariance` (the increments' variance is 1), replicate 2p and 2p + 1
// from pair p's streams: the fGn's from pairSeed(seed, p), the noise's from
// another made of it; each kept as lagfit keeps a series and fitted as the
// table is.
void noisyReplicates(exponent::MeanSquareGls& gls, int points, double h, double noiseVariance,
                     int count, std::uint64_t seed, int threads, std::vector<double>& slopes,
                     const std::function<void(int)>& told) {
  const int lags = gls.lags();
  const int pairs = count / 2;
  const FgnSampler sampler(points - 1, h);
  // The weights at the exponent simulated, one matrix for every replicate.
  const std::vector<double> inverse = gls.inverseAt(h);
  const double noiseSd = std::sqrt(std::max(noiseVariance, 0.0));
  std::atomic<int> done = 0;
  const int used = std::clamp(threads, 1, std::max(pairs, 1));
  runOnThreads(used, [&](int t, const std::atomic<bool>& stop) {
    FgnSampler::Workspace workspace(sampler);
    std::vector<double> a(static_cast<std::size_t>(points - 1)), b(a.size());
    std::vector<double> x(static_cast<std::size_t>(points));
    std::vector<float> sums;
    std::vector<double> m(static_cast<std::size_t>(lags));
    for (int p = t; p < pairs && !stop; p += used) {
      StandardNormal normal(pairSeed(seed, static_cast<std::uint64_t>(p)));
      StandardNormal noise(
          pairSeed(mixBits(seed ^ 0x6e6f697365ULL), static_cast<std::uint64_t>(p)));
      sampler.drawPair(normal, a, b, workspace);
      for (int half = 0; half < 2; ++half) {
        const std::vector<double>& steps = half == 0 ? a : b;
        double value = 0.0;
        x[0] = noiseSd * noise();
        for (std::size_t i = 1; i < x.size(); ++i) {
          value += steps[i - 1];
          x[i] = value + noiseSd * noise();
        }
        fitRangeLagSums(std::span<const double>(x), lags, sums);
        for (int k = 1; k <= lags; ++k)
          m[k - 1] = static_cast<double>(sums[k - 1]) / (points - k);
        slopes[2 * static_cast<std::size_t>(p) + static_cast<std::size_t>(half)] =
            fitFloor(inverse, m).slope;
      }
      const int now = done += 2;
      if (t == 0 && told) told(now);
    }
  });
}

}  // namespace

MeasurementNoise checkMeasurementNoise(exponent::MeanSquareGls& gls, std::span<const double> sums,
                                       const std::vector<std::vector<double>>& curves, double level,
                                       int replicates, std::uint64_t seed, int threads,
                                       const std::function<void(int, int)>& progress) {
  const int lags = gls.lags(), points = gls.points();
  if (static_cast<int>(sums.size()) < lags)
    throw std::invalid_argument("checkMeasurementNoise: fewer sums than lags");
  if (curves.size() < static_cast<std::size_t>(kLeastResamples))
    throw std::invalid_argument("checkMeasurementNoise: needs at least " +
                                std::to_string(kLeastResamples) + " fBm curves");
  MeasurementNoise out;
  out.lags = lags;
  std::vector<double> m = exponent::meanSquares(sums, points, lags);
  // One matrix of weights for the table and every resample: R^-1 at the
  // default estimate's exponent over these lags.
  const std::vector<double> inverse = gls.inverseAt(
      std::clamp(gls.fit(m) / 2, exponent::GlsSlope::kLowest, exponent::GlsSlope::kHighest));
  out.fit = fitFloor(inverse, m);
  for (const std::vector<double>& c : curves)
    if (static_cast<int>(c.size()) < lags)
      throw std::invalid_argument("checkMeasurementNoise: a curve has fewer lags than the fit");
  // The resamples' shares, on the threads (curve i on thread i mod threads).
  std::vector<double> shares(curves.size());
  const int used = std::clamp(threads, 1, static_cast<int>(curves.size()));
  runOnThreads(used, [&](int t, const std::atomic<bool>& stop) {
    std::vector<double> mc(static_cast<std::size_t>(lags));
    for (std::size_t i = static_cast<std::size_t>(t); i < curves.size() && !stop; i += used) {
      for (int k = 0; k < lags; ++k)
        mc[k] = portableExp(curves[i][k]);
      shares[i] = fitFloor(inverse, mc).share();
    }
  });
  int atLeast = 1;
  for (double share : shares)
    atLeast += share >= out.fit.share();
  out.resamples = static_cast<int>(curves.size());
  out.pValue = static_cast<double>(atLeast) / static_cast<double>(curves.size() + 1);
  out.warns = out.pValue <= level && out.fit.floor > 0 && out.fit.scale > 0;
  if (!out.warns || replicates == 0) return out;

  // The interval of H under fBm plus white noise of the fitted share.
  exponent::InversionOptions o;
  o.replicates = replicates + replicates % 2;
  o.seed = seed;
  o.threads = threads;
  out.replicates = o.replicates;
  const double noiseVariance = out.fit.floor / (2 * out.fit.scale);
  const double centre = std::clamp(out.fit.slope / 2, o.lowest, o.highest);
  const double se = std::sqrt(gls.slopeVariance(centre)) / 2;
  int simulated = 0;
  out.inversion = exponent::invertReplicatesTest(
      out.fit.slope, centre, 2 * se,
      [&](double h, std::vector<double>& slopes) {
        noisyReplicates(gls, points, h, noiseVariance, o.replicates, seed, threads, slopes,
                        [&](int done) {
                          if (progress) progress(simulated + done, simulated + 3 * o.replicates);
                        });
        simulated += o.replicates;
      },
      o);
  if (progress) progress(simulated, simulated);
  out.intervalMade = true;
  return out;
}

}  // namespace lagsf::stats
