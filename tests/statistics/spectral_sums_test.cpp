// The lag sums drawn from their law: the portable sine and cosine, the
// circulant's lowest eigenvalues against a full transform, the low
// frequencies' quadratic forms against the same frequencies summed in the
// time domain, the exact mean and covariance of the draws, and their law
// against sums of exact fBm where that law is most skewed.
#include "statistics/spectral_sums.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/fgn.h"
#include "statistics/lag_covariance.h"
#include "tests/support/fbm.h"

namespace lagsf::stats {
namespace {

TEST(PortableSinCos, AgreesWithTheLibraryToAFewUnitsInTheLastPlace) {
  std::vector<double> xs = {0.0,
                            1e-300,
                            1e-8,
                            0.5,
                            0.7853981633974483,
                            1.0,
                            1.5707963267948966,
                            3.0,
                            3.14159265358979,
                            4.0,
                            10.0,
                            100.0,
                            1234.5678,
                            99999.0};
  for (int i = 1; i <= 2000; ++i)
    xs.push_back(i * 0.0731 - 60.0);
  for (double x : xs) {
    double s = 0.0, c = 0.0;
    portableSinCos(x, s, c);
    EXPECT_NEAR(s, std::sin(x), 4e-16 * std::max(1.0, std::fabs(x) * 1e-3)) << x;
    EXPECT_NEAR(c, std::cos(x), 4e-16 * std::max(1.0, std::fabs(x) * 1e-3)) << x;
  }
}

// The eigenvalues by direct sums and quadrature against the whole sum over
// the circulant's first row in long double, at a size where the quadrature
// serves most of the sum, and below it where the sum is direct throughout.
TEST(CirculantEigenvalues, AgreeWithTheWholeSum) {
  for (std::size_t m : {std::size_t{3000}, std::size_t{40000}}) {
    for (double h : {0.1, 0.75, 0.99}) {
      std::vector<long double> whole(17, 1.0L);
      const long double last = fgnAutocovariance(static_cast<double>(m), h);
      for (int f = 0; f < 17; ++f)
        whole[f] += f % 2 == 0 ? last : -last;
      for (std::size_t j = 1; j < m; ++j) {
        const long double g = 2.0L * fgnAutocovariance(static_cast<double>(j), h);
        for (int f = 0; f < 17; ++f)
          whole[f] += g * std::cos(3.14159265358979323846264338L * f * j / m);
      }
      const std::vector<double> got = circulantEigenvalues(m, h, 17);
      long double largest = 0.0L;
      for (int f = 0; f < 17; ++f)
        largest = std::max(largest, whole[f]);
      for (int f = 0; f < 17; ++f)
        EXPECT_NEAR(got[static_cast<std::size_t>(f)], static_cast<double>(whole[f]),
                    static_cast<double>(1e-11L * largest))
            << "m " << m << ", H " << h << ", f " << f;
    }
  }
}

// With the remainder's normals 0, a draw is the low frequencies' sums plus
// the remainder's mean: E S(k) - E Q_k. The low frequencies' increments are
// summed here in the time domain from the same normals, and their E Q_k
// from the amplitudes, independently of the law's matrices.
TEST(SpectralLagSums, LowFrequenciesAreTheirTimeDomainSums) {
  const int points = 301, lags = 12;
  const double h = 0.9;
  const SpectralLagSums law(points, lags, h);
  const int f0 = SpectralLagSums::kLowFrequencies;
  const std::size_t m = smoothSize(points - 1), period = 2 * m;
  const std::vector<double> lambda = circulantEigenvalues(m, h, f0 + 1);
  std::vector<double> normals(static_cast<std::size_t>(law.normalsPerDraw()), 0.0);
  StandardNormal normal(5);
  for (int i = 0; i < 2 * (2 * f0 + 1); ++i)
    normals[static_cast<std::size_t>(i)] = normal();
  std::vector<double> x(points - 1, 0.0);
  for (int f = -f0; f <= f0; ++f) {
    const std::size_t i = 2 * static_cast<std::size_t>(f + f0);
    const std::complex<double> zeta(normals[i], normals[i + 1]);
    const double amp = std::sqrt(lambda[static_cast<std::size_t>(std::abs(f))] / period);
    for (int t = 0; t < points - 1; ++t)
      x[t] += amp * std::real(zeta * std::polar(1.0, 2 * M_PI * f * t / double(period)));
  }
  std::vector<float> sums(lags);
  law.draw(normals, sums);
  for (int k = 1; k <= lags; ++k) {
    double q = 0.0;
    for (int j = 0; j + k < points; ++j) {
      double d = 0.0;
      for (int s = j; s < j + k; ++s)
        d += x[s];
      q += d * d;
    }
    double lowMean = 0.0;  // E Q_k = (N - k) sum_f lambda_f / P |G_k(f)|^2
    for (int f = -f0; f <= f0; ++f) {
      const std::complex<double> g =
          f == 0 ? std::complex<double>(k)
                 : (std::polar(1.0, 2 * M_PI * f * k / double(period)) - 1.0) /
                       (std::polar(1.0, 2 * M_PI * f / double(period)) - 1.0);
      lowMean += lambda[static_cast<std::size_t>(std::abs(f))] / period * std::norm(g);
    }
    lowMean *= points - k;
    const double expected = q + law.mean(k) - lowMean;
    EXPECT_NEAR(sums[k - 1], expected, 2e-7 * expected) << "lag " << k;
    EXPECT_GT(q, 0.05 * expected) << "the low frequencies must matter at lag " << k;
  }
}

// The draws' mean and relative covariance are the sums' exact ones: 20,000
// draws at 10^6 points, where series could not be simulated in a test.
TEST(SpectralLagSums, DrawsHaveTheExactMeanAndCovariance) {
  const int points = 1'000'000, lags = 10, draws = 20000;
  for (double h : {0.6, 0.9}) {
    const SpectralLagSums law(points, lags, h);
    const std::vector<double> exact = exponent::logMeanSquareCovariance(points, lags, h);
    std::vector<double> mean(lags, 0.0), cov(lags * lags, 0.0);
    std::vector<std::vector<double>> e(draws, std::vector<double>(lags));
    StandardNormal normal(17);
    std::vector<float> sums(lags);
    for (int r = 0; r < draws; ++r) {
      law.draw(normal, sums);
      for (int k = 0; k < lags; ++k) {
        e[r][k] = sums[k] / law.mean(k + 1) - 1.0;
        mean[k] += e[r][k] / draws;
      }
    }
    for (int r = 0; r < draws; ++r)
      for (int k = 0; k < lags; ++k)
        for (int l = 0; l < lags; ++l)
          cov[k * lags + l] += e[r][k] * e[r][l] / draws;
    for (int k = 0; k < lags; ++k) {
      const double sd = std::sqrt(exact[k * lags + k]);
      EXPECT_NEAR(mean[k], 0.0, 4.5 * sd / std::sqrt(draws)) << "H " << h << ", lag " << k + 1;
      for (int l = 0; l < lags; ++l) {
        const double scale = std::sqrt(exact[k * lags + k] * exact[l * lags + l]);
        // Sampling error of a covariance of skewed quadratic forms: under 5 %
        // of the scale at 20,000 draws.
        EXPECT_NEAR(cov[k * lags + l], exact[k * lags + l], 0.05 * scale)
            << "H " << h << ", lags " << k + 1 << ", " << l + 1;
      }
    }
  }
}

// Where the law is far from normal (H 0.95 on 2,048 points: the
// least-squares slope's lower tail is long, its upper end near 2), the
// slope over lags 1:100 of 800 draws against that of 800 exact fBm series of
// the test's own generator: the two-sample Kolmogorov-Smirnov distance below
// its 0.1 % point, 0.098 (it is 0.03). A Gaussian remainder without the
// exact low frequencies is at 0.15.
TEST(SpectralLagSums, TheSlopesLawIsThatOfExactSeries) {
  const int points = 2048, lags = 100, count = 800;
  const double h = 0.95;
  auto slope = [&](const std::vector<double>& sums) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int k = 1; k <= lags; ++k) {
      const double x = std::log(k), y = std::log(sums[k - 1] / (points - k));
      sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return (lags * sxy - sx * sy) / (lags * sxx - sx * sx);
  };
  std::vector<double> exact, drawn;
  for (int r = 0; r < count; ++r) {
    const std::vector<double> x = test::fractionalBrownianMotion(points, h, 4000 + r);
    std::vector<double> sums(lags, 0.0);
    for (int k = 1; k <= lags; ++k)
      for (int j = 0; j + k < points; ++j)
        sums[k - 1] += (x[j + k] - x[j]) * (x[j + k] - x[j]);
    exact.push_back(slope(sums));
  }
  const SpectralLagSums law(points, lags, h);
  StandardNormal normal(99);
  std::vector<float> sums(lags);
  for (int r = 0; r < count; ++r) {
    law.draw(normal, sums);
    drawn.push_back(slope(std::vector<double>(sums.begin(), sums.end())));
  }
  std::sort(exact.begin(), exact.end());
  std::sort(drawn.begin(), drawn.end());
  double distance = 0.0;
  std::size_t i = 0, j = 0;
  while (i < exact.size() && j < drawn.size()) {
    if (exact[i] <= drawn[j])
      ++i;
    else
      ++j;
    distance = std::max(distance, std::fabs(double(i) - double(j)) / count);
  }
  EXPECT_LT(distance, 0.098);
}

}  // namespace
}  // namespace lagsf::stats
