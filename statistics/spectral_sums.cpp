// The law of fBm's lag sums from its low frequencies and its exact
// covariance: the circulant's lowest eigenvalues by quadrature, the low
// frequencies' quadratic forms, and the remainder's symmetric square root.
#include "statistics/spectral_sums.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "statistics/lag_covariance.h"

namespace lagsf::stats {
namespace {

constexpr double kPi = 3.14159265358979323846;

// pi / 2 in three parts (the first two with trailing zero bits), so that
// x - n pi/2 is exact enough for n up to 2^20.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050650619224932e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;

// The 16-point Gauss-Legendre nodes and weights on [-1, 1], from Newton's
// method on the Legendre polynomial, made once.
struct GaussLegendre {
  static constexpr int kPoints = 16;
  std::array<double, kPoints> node{}, weight{};
  GaussLegendre() {
    for (int i = 0; i < kPoints; ++i) {
      double s = 0.0, x = 0.0;
      portableSinCos(kPi * (i + 0.75) / (kPoints + 0.5), s, x);
      double derivative = 1.0;
      for (int iteration = 0; iteration < 100; ++iteration) {
        double p0 = 1.0, p1 = x;
        for (int n = 2; n <= kPoints; ++n) {
          const double p2 = ((2.0 * n - 1.0) * x * p1 - (n - 1.0) * p0) / n;
          p0 = p1;
          p1 = p2;
        }
        derivative = kPoints * (x * p1 - p0) / (x * x - 1.0);
        const double step = p1 / derivative;
        x -= step;
        if (std::fabs(step) < 1e-17) break;
      }
      node[i] = x;
      weight[i] = 2.0 / ((1.0 - x * x) * derivative * derivative);
    }
  }
};

const GaussLegendre& gaussLegendre() {
  static const GaussLegendre rule;
  return rule;
}

// sum_{j=0}^{count-1} e^(i theta j) = e^(i theta (count-1)/2) sin(count theta/2) / sin(theta/2),
// with theta = 2 pi s / period; count when s is a multiple of the period.
void geometricSum(long long s, std::size_t period, double count, double& re, double& im) {
  if (s % static_cast<long long>(period) == 0) {
    re = count;
    im = 0.0;
    return;
  }
  const double theta = 2.0 * kPi * static_cast<double>(s) / static_cast<double>(period);
  double sinHalf = 0.0, cosHalf = 0.0, sinWhole = 0.0, cosWhole = 0.0, sinPhase = 0.0,
         cosPhase = 0.0;
  portableSinCos(theta / 2.0, sinHalf, cosHalf);
  portableSinCos(count * theta / 2.0, sinWhole, cosWhole);
  portableSinCos((count - 1.0) * theta / 2.0, sinPhase, cosPhase);
  const double ratio = sinWhole / sinHalf;
  re = cosPhase * ratio;
  im = sinPhase * ratio;
}

// The eigen-decomposition of the symmetric n x n matrix `a` (row-major) by
// cyclic Jacobi rotations: `a` ends diagonal (its eigenvalues), `v` holds
// the eigenvectors as columns.
void jacobiEigen(std::vector<double>& a, std::vector<double>& v, std::size_t n) {
  v.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    v[i * n + i] = 1.0;
  double scale = 0.0;
  for (std::size_t i = 0; i < n * n; ++i)
    scale = std::max(scale, std::fabs(a[i]));
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q)
        off = std::max(off, std::fabs(a[p * n + q]));
    if (off <= 1e-17 * scale) return;
    for (std::size_t p = 0; p < n; ++p) {
      for (std::size_t q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (apq == 0.0) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
        const double t =
            (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (std::size_t r = 0; r < n; ++r) {
          const double arp = a[r * n + p], arq = a[r * n + q];
          a[r * n + p] = c * arp - s * arq;
          a[r * n + q] = s * arp + c * arq;
        }
        for (std::size_t r = 0; r < n; ++r) {
          const double apr = a[p * n + r], aqr = a[q * n + r];
          a[p * n + r] = c * apr - s * aqr;
          a[q * n + r] = s * apr + c * aqr;
        }
        for (std::size_t r = 0; r < n; ++r) {
          const double vrp = v[r * n + p], vrq = v[r * n + q];
          v[r * n + p] = c * vrp - s * vrq;
          v[r * n + q] = s * vrp + c * vrq;
        }
      }
    }
  }
}

// The symmetric square root of the positive semi-definite n x n `c`.
// Eigenvalues below 0 by no more than rounding (10^-10 of the largest) are
// taken as 0; std::domain_error for one further below.
std::vector<double> symmetricRoot(std::vector<double> c, std::size_t n) {
  std::vector<double> v;
  jacobiEigen(c, v, n);
  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    largest = std::max(largest, c[i * n + i]);
  std::vector<double> root(n * n, 0.0);
  for (std::size_t e = 0; e < n; ++e) {
    const double value = c[e * n + e];
    if (value < -1e-10 * largest) {
      throw std::domain_error(
          "SpectralLagSums: the remainder's covariance is not positive semi-definite");
    }
    const double s = std::sqrt(std::max(value, 0.0));
    if (s == 0.0) continue;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        root[i * n + j] += v[i * n + e] * s * v[j * n + e];
  }
  return root;
}

}  // namespace

void portableSinCos(double x, double& sine, double& cosine) {
  const double n = std::nearbyint(x / kHalfPi1);
  const double r = ((x - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3;  // |r| <= pi/4 + rounding
  const double r2 = r * r;
  // Taylor series to r^21 and r^20: the remainders are below 1e-20.
  double s = 0.0, c = 0.0;
  for (int k = 21; k >= 3; k -= 2)
    s = (s + 1.0) * (-r2 / (k * (k - 1.0)));
  s = r * (1.0 + s);
  for (int k = 20; k >= 2; k -= 2)
    c = (c + 1.0) * (-r2 / (k * (k - 1.0)));
  c = 1.0 + c;
  const long long quadrant = static_cast<long long>(n) & 3;
  switch (quadrant) {
    case 0:
      sine = s, cosine = c;
      break;
    case 1:
      sine = c, cosine = -s;
      break;
    case 2:
      sine = -s, cosine = -c;
      break;
    default:
      sine = -c, cosine = s;
      break;
  }
}

std::vector<double> circulantEigenvalues(std::size_t m, double hurst, int count) {
  if (m < 1 || count < 1 || !(hurst > 0.0 && hurst < 1.0))
    throw std::invalid_argument("circulantEigenvalues: needs m >= 1, count >= 1, 0 < H < 1");
  const std::size_t period = 2 * m;
  std::vector<double> lambda(static_cast<std::size_t>(count), fgnAutocovariance(0.0, hurst));
  // cos(2 pi f j / P) for the f asked for, added with weight w.
  auto add = [&](double x, double w) {
    for (int f = 0; f < count; ++f) {
      double s = 0.0, c = 0.0;
      portableSinCos(2.0 * kPi * f * x / static_cast<double>(period), s, c);
      lambda[static_cast<std::size_t>(f)] += w * c;
    }
  };
  if (m >= 1) {
    const double last = fgnAutocovariance(static_cast<double>(m), hurst);
    for (int f = 0; f < count; ++f)
      lambda[static_cast<std::size_t>(f)] += (f % 2 == 0 ? last : -last);
  }
  constexpr std::size_t kDirect = 8192;
  const std::size_t direct = std::min(m, kDirect);  // j = 1 .. direct-1 as they stand
  for (std::size_t j = 1; j < direct; ++j)
    add(static_cast<double>(j), 2.0 * fgnAutocovariance(static_cast<double>(j), hurst));
  if (m > kDirect) {
    // sum_{j=a}^{b} g(j) = int_{a-1/2}^{b+1/2} g - (g'(b+1/2) - g'(a-1/2)) / 24 + ...,
    // g(x) = 2 gamma(x) cos(omega_f x), j = kDirect .. m-1. The panels span at
    // most half their start (the power law's change) and one period of the
    // highest frequency.
    const double from = static_cast<double>(kDirect) - 0.5, to = static_cast<double>(m) - 0.5;
    const double longest = static_cast<double>(period) / std::max(count - 1, 1);
    const GaussLegendre& rule = gaussLegendre();
    for (double a = from; a < to;) {
      const double b = std::min(to, a + std::min(0.5 * a, longest));
      const double half = 0.5 * (b - a), centre = 0.5 * (a + b);
      for (int i = 0; i < GaussLegendre::kPoints; ++i) {
        const double x = centre + half * rule.node[i];
        add(x, 2.0 * half * rule.weight[i] * fgnAutocovariance(x, hurst));
      }
      a = b;
    }
    // The end corrections with g' from gamma'(x) ~ gamma(x) (2H - 2) / x,
    // whose error is of the next order in 1/x.
    for (int f = 0; f < count; ++f) {
      const double omega = 2.0 * kPi * f / static_cast<double>(period);
      auto slope = [&](double x) {
        double s = 0.0, c = 0.0;
        portableSinCos(omega * x, s, c);
        const double g = 2.0 * fgnAutocovariance(x, hurst);
        return g * ((2.0 * hurst - 2.0) / x * c - omega * s);
      };
      lambda[static_cast<std::size_t>(f)] -= (slope(to) - slope(from)) / 24.0;
    }
  }
  return lambda;
}

SpectralLagSums::SpectralLagSums(int points, int lastLag, double hurst) : lags_(lastLag) {
  if (!(hurst > 0.0 && hurst < 1.0) || lastLag < 1 || points <= 2 * lastLag ||
      points - 1 > FgnSampler::kMaxIncrements) {
    throw std::invalid_argument(
        "SpectralLagSums: needs 0 < H < 1, lastLag >= 1 and 2 lastLag < points <= 2^29 + 1");
  }
  constexpr int kF = kLowFrequencies;
  const std::size_t m = smoothSize(static_cast<std::size_t>(points) - 1);
  const std::size_t period = 2 * m;
  const std::vector<double> lambda = circulantEigenvalues(m, hurst, kF + 1);
  const std::size_t d = static_cast<std::size_t>(lowNormals());
  const std::size_t lags = static_cast<std::size_t>(lastLag);

  mean_.resize(lags);
  for (std::size_t k = 1; k <= lags; ++k)
    mean_[k - 1] = static_cast<double>(points - static_cast<int>(k)) *
                   portableExp(2.0 * hurst * portableLog(static_cast<double>(k)));

  // A_k[a][b] = (h_a h_b W_k(f_a + f_b) + h_a conj(h_b) W_k(f_a - f_b)) / 2,
  // real parts, where normal a is the real (h = amp) or imaginary (h = i amp)
  // part of frequency f_a's coefficient and amp = sqrt(lambda_f / P) G_k(f),
  // G_k the sum of k steps' phases.
  low_.assign(lags * d * d, 0.0);
  std::vector<double> hRe(d), hIm(d);
  std::vector<long long> freq(d);
  std::vector<double> wRe(4 * kF + 1), wIm(4 * kF + 1);
  for (std::size_t k = 1; k <= lags; ++k) {
    for (int f = -kF; f <= kF; ++f) {
      const double scale = std::sqrt(std::max(lambda[static_cast<std::size_t>(std::abs(f))], 0.0) /
                                     static_cast<double>(period));
      double gRe = static_cast<double>(k), gIm = 0.0;  // G_k at f = 0
      if (f != 0) {
        const double omega = 2.0 * kPi * f / static_cast<double>(period);
        double sinHalf = 0.0, cosHalf = 0.0, sinK = 0.0, cosK = 0.0, sinPhase = 0.0, cosPhase = 0.0;
        portableSinCos(omega / 2.0, sinHalf, cosHalf);
        portableSinCos(static_cast<double>(k) * omega / 2.0, sinK, cosK);
        portableSinCos((static_cast<double>(k) - 1.0) * omega / 2.0, sinPhase, cosPhase);
        gRe = cosPhase * sinK / sinHalf;
        gIm = sinPhase * sinK / sinHalf;
      }
      const std::size_t a = 2 * static_cast<std::size_t>(f + kF);
      hRe[a] = scale * gRe, hIm[a] = scale * gIm;           // amp
      hRe[a + 1] = -scale * gIm, hIm[a + 1] = scale * gRe;  // i amp
      freq[a] = freq[a + 1] = f;
    }
    const double terms = static_cast<double>(points - static_cast<int>(k));
    for (std::size_t at = 0; at < wRe.size(); ++at)
      geometricSum(static_cast<long long>(at) - 2 * kF, period, terms, wRe[at], wIm[at]);
    double* ak = low_.data() + (k - 1) * d * d;
    for (std::size_t a = 0; a < d; ++a) {
      for (std::size_t b = a; b < d; ++b) {
        const std::size_t sum = static_cast<std::size_t>(freq[a] + freq[b] + 2 * kF);
        const std::size_t diff = static_cast<std::size_t>(freq[a] - freq[b] + 2 * kF);
        const double pRe = hRe[a] * hRe[b] - hIm[a] * hIm[b];  // h_a h_b
        const double pIm = hRe[a] * hIm[b] + hIm[a] * hRe[b];
        const double qRe = hRe[a] * hRe[b] + hIm[a] * hIm[b];  // h_a conj(h_b)
        const double qIm = hIm[a] * hRe[b] - hRe[a] * hIm[b];
        const double value =
            0.5 * ((pRe * wRe[sum] - pIm * wIm[sum]) + (qRe * wRe[diff] - qIm * wIm[diff]));
        ak[a * d + b] = value;
        ak[b * d + a] = value;
      }
    }
  }

  // E Q_k = tr A_k; Cov(Q_k, Q_l) = 2 tr(A_k A_l). The remainder's
  // covariance, relative to the means, is the sums' exact one less Q's.
  restMean_.resize(lags);
  for (std::size_t k = 0; k < lags; ++k) {
    double trace = 0.0;
    for (std::size_t a = 0; a < d; ++a)
      trace += low_[k * d * d + a * d + a];
    restMean_[k] = mean_[k] - trace;
  }
  std::vector<double> rest = exponent::logMeanSquareCovariance(points, lastLag, hurst);
  for (std::size_t k = 0; k < lags; ++k) {
    for (std::size_t l = k; l < lags; ++l) {
      const double* ak = low_.data() + k * d * d;
      const double* al = low_.data() + l * d * d;
      double trace = 0.0;
      for (std::size_t i = 0; i < d * d; ++i)
        trace += ak[i] * al[i];  // both symmetric: tr(A_k A_l) = sum of products
      const double value = rest[k * lags + l] - 2.0 * trace / (mean_[k] * mean_[l]);
      rest[k * lags + l] = value;
      rest[l * lags + k] = value;
    }
  }
  restRoot_ = symmetricRoot(std::move(rest), lags);
}

void SpectralLagSums::draw(std::span<const double> normals, std::span<float> sums) const {
  const std::size_t d = static_cast<std::size_t>(lowNormals());
  const std::size_t lags = static_cast<std::size_t>(lags_);
  if (normals.size() != d + lags || sums.size() != lags)
    throw std::invalid_argument("SpectralLagSums::draw: wrong count of normals or sums");
  const double* v = normals.data();
  const double* z = normals.data() + d;
  for (std::size_t k = 0; k < lags; ++k) {
    const double* ak = low_.data() + k * d * d;
    double q = 0.0;
    for (std::size_t a = 0; a < d; ++a) {
      double row = 0.0;
      for (std::size_t b = 0; b < d; ++b)
        row += ak[a * d + b] * v[b];
      q += v[a] * row;
    }
    double e = 0.0;
    for (std::size_t l = 0; l < lags; ++l)
      e += restRoot_[k * lags + l] * z[l];
    const double sum = q + restMean_[k] + mean_[k] * e;
    sums[k] = sum > 0.0 ? static_cast<float>(sum) : 0.0f;
  }
}

void SpectralLagSums::draw(StandardNormal& normal, std::span<float> sums) const {
  std::vector<double> normals(static_cast<std::size_t>(normalsPerDraw()));
  for (double& x : normals)
    x = normal();
  draw(normals, sums);
}

}  // namespace lagsf::stats
