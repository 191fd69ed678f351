// The magnitudes' cumulants and covariance, their two laws, and the
// surrogates of the orders' nulls, each against a computation of its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/magnitudes.h"
#include "statistics/surrogates.h"

namespace lagsf::stats {
namespace {

// The covariance of the log-magnitudes at each lag, by the pairs' means.
TEST(Magnitudes, CovarianceIsThePairsMeanProductLessTheirMeans) {
  // The example of the header: m = {1, 3, 2, 6}, lag 1 gives -1/3.
  const std::vector<double> m{1, 3, 2, 6};
  const std::vector<int> one{1, 3, 4};
  const std::vector<double> c = magnitudeCovariance(m, one);
  EXPECT_NEAR(c[0], -1.0 / 3, 1e-15);
  EXPECT_TRUE(std::isnan(c[1]));  // one pair
  EXPECT_TRUE(std::isnan(c[2]));  // none

  // A walk with a gap and a repeated value: the magnitudes of the
  // increments that touch them are missing, and every lag's covariance is
  // the direct one over the pairs that remain.
  std::mt19937_64 random(3);
  std::normal_distribution<double> normal;
  std::vector<double> x(300, 0.0);
  for (std::size_t i = 1; i < x.size(); ++i)
    x[i] = x[i - 1] + normal(random) * (1 + (i / 40) % 3);
  x[100] = NAN;
  x[201] = x[200];
  const std::vector<double> mags = logMagnitudes(x);
  ASSERT_EQ(mags.size(), 299u);
  EXPECT_TRUE(std::isnan(mags[99]) && std::isnan(mags[100]) && std::isnan(mags[200]));
  EXPECT_NEAR(mags[5], std::log(std::fabs(x[6] - x[5])), 1e-13);
  const std::vector<int> taus = magnitudeLags(60);
  EXPECT_EQ(taus, (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 10, 13, 16, 20, 25, 32, 40, 50}));
  const std::vector<double> cov = magnitudeCovariance(mags, taus);
  for (std::size_t i = 0; i < taus.size(); ++i) {
    double sa = 0, sb = 0, sab = 0, count = 0;
    for (std::size_t j = 0; j + taus[i] < mags.size(); ++j) {
      const double a = mags[j], b = mags[j + taus[i]];
      if (std::isnan(a) || std::isnan(b)) continue;
      sa += a, sb += b, sab += a * b, ++count;
    }
    EXPECT_NEAR(cov[i], sab / count - sa / count * sb / count, 1e-12) << taus[i];
  }
}

// The covariance and the increments' correlation, bit for bit, are the
// sums of one lag at a time, plain and in increasing j: they are summed
// several lags at once, and a lag's pairs past the longest of its block
// are finished alone. Seven lags (a block and a part), gaps in the first
// pairs, in those every lag shares and in those only the short lags reach;
// by the baseline's copy of the kernel (LAGSF_KERNEL=reference) and by the
// widest this processor has.
TEST(Magnitudes, SumsOfSeveralLagsAtOnceAreThoseOfOneAtATime) {
  std::mt19937_64 random(5);
  std::normal_distribution<double> normal;
  for (const bool reference : {true, false})
    for (const bool gaps : {false, true}) {
      if (reference)
        setenv("LAGSF_KERNEL", "reference", 1);
      else
        unsetenv("LAGSF_KERNEL");
      std::vector<double> x(400, 0.0);
      for (std::size_t i = 1; i < x.size(); ++i)
        x[i] = x[i - 1] + normal(random);
      if (gaps) x[2] = x[150] = x[396] = NAN;
      const std::vector<int> taus{1, 2, 3, 5, 9, 40, 333};
      const std::vector<double> m = logMagnitudes(x);
      double total = 0, present = 0;
      for (double v : m)
        if (!std::isnan(v)) total += v, ++present;
      const double centre = total / present;
      std::vector<double> d(x.size() - 1);
      double dTotal = 0, dPresent = 0;
      for (std::size_t j = 0; j < d.size(); ++j)
        if (!std::isnan(d[j] = x[j + 1] - x[j])) dTotal += d[j], ++dPresent;
      const double mean = dTotal / dPresent;
      double variance = 0;
      for (double& v : d)
        if (!std::isnan(v)) v -= mean, variance += v * v;
      variance /= dPresent;
      const std::vector<double> cov = magnitudeCovariance(m, taus);
      const std::vector<double> rho = incrementCorrelation(x, taus);
      for (std::size_t i = 0; i < taus.size(); ++i) {
        const auto tau = static_cast<std::size_t>(taus[i]);
        double sa = 0, sb = 0, sab = 0, sdd = 0, pairs = 0, dPairs = 0;
        for (std::size_t j = 0; j + tau < m.size(); ++j) {
          const double a = m[j] - centre, b = m[j + tau] - centre;
          if (!std::isnan(a) && !std::isnan(b)) sa += a, sb += b, sab += a * b, ++pairs;
          const double p = d[j] * d[j + tau];
          if (!std::isnan(p)) sdd += p, ++dPairs;
        }
        EXPECT_EQ(cov[i], sab / pairs - (sa / pairs) * (sb / pairs))
            << reference << gaps << " " << tau;
        EXPECT_EQ(rho[i], sdd / dPairs / variance) << reference << gaps << " " << tau;
      }
    }
  unsetenv("LAGSF_KERNEL");
}

// The cumulants of ln |x[j+k] - x[j]| lag by lag, and the slopes of planted
// lines.
TEST(Magnitudes, CumulantsAcrossScalesAndTheirSlopes) {
  std::vector<double> x(200);
  for (int t = 0; t < 200; ++t)
    x[t] = 0.01 * t * t + (t % 7 == 3 ? 5.0 : 0.0);
  const std::vector<int> lags{1, 3, 10};
  const MagnitudeCumulants c = magnitudeCumulants(x, lags);
  for (std::size_t i = 0; i < lags.size(); ++i) {
    std::vector<double> v;
    for (std::size_t j = 0; j + lags[i] < x.size(); ++j) {
      const double d = std::fabs(x[j + lags[i]] - x[j]);
      if (d > 0) v.push_back(std::log(d));
    }
    double mean = 0;
    for (double a : v)
      mean += a / v.size();
    double m2 = 0, m3 = 0;
    for (double a : v)
      m2 += (a - mean) * (a - mean) / v.size(), m3 += std::pow(a - mean, 3) / v.size();
    EXPECT_NEAR(c.mean[i], mean, 1e-12) << lags[i];
    EXPECT_NEAR(c.variance[i], m2, 1e-11) << lags[i];
    EXPECT_NEAR(c.third[i], m3, 1e-10) << lags[i];
  }
  MagnitudeCumulants planted;
  for (int k : {2, 5, 11, 30, 77}) {
    const double l = std::log(k);
    planted.lags.push_back(k);
    planted.mean.push_back(-1.2 + 0.37 * l);
    planted.variance.push_back(2.0 - 0.04 * l);
    planted.third.push_back(0.1 + 0.015 * l);
  }
  const CascadeSlopes s = cascadeSlopes(planted);
  EXPECT_NEAR(s.c1, 0.37, 1e-9);
  EXPECT_NEAR(s.c2, 0.04, 1e-9);
  EXPECT_NEAR(s.c3, 0.015, 1e-9);
  planted.variance[1] = NAN;  // that lag is passed over, the slopes stand
  EXPECT_NEAR(cascadeSlopes(planted).c2, 0.04, 1e-9);
  planted.mean = {NAN, NAN, NAN, 1, 2};
  EXPECT_TRUE(std::isnan(cascadeSlopes(planted).c1));
}

// B(T), the mean of max(0, ln(T / (|i - j| + 1))) over every pair of N
// positions, by the double sum.
double centringBias(double t, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      sum += std::max(0.0, std::log(t / (std::abs(i - j) + 1.0)));
  return sum / (double(n) * n);
}

// The two laws of the covariance: a planted cascade's is recovered with
// its lambda2 and T, a planted exponential is a short memory, and a
// cascade whose T is long is not, however well an exponential does.
TEST(Magnitudes, TheLogLawAndTheShortMemoryAreToldApart) {
  const int n = 3000;
  const std::vector<int> taus = magnitudeLags(150);
  const MagnitudeModel model(n, taus);
  const double t = 2 * std::pow(10.0, 1.5);  // on the model's grid of T
  const double bias = centringBias(t, n), lambda2 = 0.03;
  std::vector<double> cascade;
  cascade.reserve(taus.size());
  for (int tau : taus)
    cascade.push_back(lambda2 * (std::max(0.0, std::log(t / (tau + 1.0))) - bias));
  const MagnitudeCorrelation c = model.fit(cascade);
  EXPECT_NEAR(c.integralScale, t, 1e-9 * t);
  EXPECT_LT(c.residualLog, 1e-15);
  EXPECT_FALSE(c.shortMemory);
  EXPECT_GT(c.lambda2, 0.0);

  std::vector<double> memory;
  memory.reserve(taus.size());
  for (int tau : taus)
    memory.push_back(-0.002 + 0.2 * std::exp(-tau / (0.5 * std::pow(10.0, 1.0))));
  const MagnitudeCorrelation m = model.fit(memory);
  EXPECT_NEAR(m.memoryTime, 5.0, 1e-9);
  EXPECT_LT(m.residualExponential, 1e-15);
  EXPECT_LT(m.integralScale, n / 6.0);
  EXPECT_TRUE(m.shortMemory);

  // A line in ln(tau + 1) all the way (T beyond the record): slope -lambda2
  // exactly, and no short memory.
  std::vector<double> line;
  line.reserve(taus.size());
  for (int tau : taus)
    line.push_back(0.5 - 0.02 * std::log(tau + 1.0));
  const MagnitudeCorrelation l = model.fit(line);
  EXPECT_NEAR(l.lambda2, 0.02, 1e-12);
  EXPECT_FALSE(l.shortMemory);

  // Fewer than 4 finite lags: nothing.
  std::vector<double> few(taus.size(), NAN);
  few[0] = few[1] = few[2] = 0.1;
  const MagnitudeCorrelation f = model.fit(few);
  EXPECT_TRUE(std::isnan(f.lambda2) && std::isnan(f.integralScale));
  EXPECT_FALSE(f.shortMemory);
}

// The Gaussian part of the magnitudes' covariance: its series against its
// ends, and what is left of a Gaussian AR(1) once it is taken off.
TEST(Magnitudes, ExcessCovarianceTakesOffTheLinearCorrelations) {
  EXPECT_NEAR(gaussianMagnitudeCovariance(1.0), M_PI * M_PI / 8, 1e-15);
  EXPECT_NEAR(gaussianMagnitudeCovariance(-0.01), 0.5e-4, 1e-8);
  EXPECT_EQ(gaussianMagnitudeCovariance(0.0), 0.0);
  // The covariance of ln |X| and ln |Y| at rho = 0.6, by the midpoint rule
  // over Y = rho X + sqrt(1 - rho^2) Z.
  const double rho = 0.6, step = 0.004;
  double ea = 0, eb = 0, eab = 0, mass = 0;
  for (double a = -8 + step / 2; a < 8; a += step)
    for (double z = -8 + step / 2; z < 8; z += step) {
      const double w = std::exp(-(a * a + z * z) / 2);
      const double la = std::log(std::fabs(a)),
                   lb = std::log(std::fabs(rho * a + std::sqrt(1 - rho * rho) * z));
      ea += w * la, eb += w * lb, eab += w * la * lb, mass += w;
    }
  EXPECT_NEAR(gaussianMagnitudeCovariance(rho), eab / mass - ea / mass * (eb / mass), 2e-3);

  // A Gaussian AR(1) walk of increments with correlation 0.6 at lag 1.
  std::mt19937_64 random(5);
  std::normal_distribution<double> normal;
  std::vector<double> x(200001, 0.0);
  double e = normal(random);
  for (std::size_t i = 1; i < x.size(); ++i) {
    e = 0.6 * e + 0.8 * normal(random);
    x[i] = x[i - 1] + e;
  }
  const std::vector<int> taus{1, 2, 5};
  const std::vector<double> raw = magnitudeCovariance(logMagnitudes(x), taus);
  const std::vector<double> rhoHat = incrementCorrelation(x, taus);
  const std::vector<double> excess = excessMagnitudeCovariance(x, taus);
  EXPECT_NEAR(rhoHat[0], 0.6, 0.01);
  EXPECT_NEAR(rhoHat[1], 0.36, 0.01);
  EXPECT_GT(raw[0], 0.15);
  for (std::size_t i = 0; i < taus.size(); ++i) {
    EXPECT_NEAR(excess[i], 0.0, 0.01) << taus[i];
    EXPECT_DOUBLE_EQ(excess[i], raw[i] - gaussianMagnitudeCovariance(rhoHat[i]));
  }
}

// The random-sign surrogate keeps every increment's size, place and gap
// and flips about half of the signs; the mapped noise takes the law's
// values at the noise's own quantiles.
TEST(Surrogates, RandomSignsKeepSizesAndGapsAndMappingKeepsTheLawsValues) {
  std::vector<double> x{2, 3, 5, NAN, 4, 4.5, 2.5, NAN, NAN, 1, 0};
  for (int i = 0; i < 400; ++i)
    x.push_back(x.back() + (i % 5) - 1.7);
  std::uint64_t state = 9;
  std::vector<double> out(x.size());
  randomSignSurrogate(x, state, out);
  EXPECT_NE(state, 9u);
  int flipped = 0, steps = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(std::isnan(out[i]), std::isnan(x[i])) << i;
    if (i == 0) {
      EXPECT_EQ(out[0], x[0]);
      continue;
    }
    if (std::isnan(x[i])) continue;
    if (std::isnan(x[i - 1])) continue;
    EXPECT_NEAR(std::fabs(out[i] - out[i - 1]), std::fabs(x[i] - x[i - 1]), 1e-9) << i;
    ++steps;
    flipped += (out[i] - out[i - 1]) * (x[i] - x[i - 1]) < 0;
  }
  // Across the gap at 7..8 the data's jump (2.5 to 1) is kept.
  EXPECT_NEAR(out[9] - out[6], x[9] - x[6], 1e-12);
  EXPECT_GT(flipped, steps / 3);
  EXPECT_LT(flipped, 2 * steps / 3);

  for (double z : {-6.0, -2.5, -1.0, -0.1, 0.0, 0.3, 1.7, 4.0})
    EXPECT_NEAR(normalLaw(z), 0.5 * std::erfc(-z / std::sqrt(2.0)), 2e-7) << z;
  std::vector<double> law{-3, -1, 0, 0.5, 2, 7, 9, 10};
  std::vector<double> gaussian{-2.0, -0.2, 0.05, 0.1, 0.9, 3.0};
  std::vector<double> mapped(gaussian.size());
  mapToMarginal(gaussian, law, mapped);
  for (std::size_t i = 0; i < gaussian.size(); ++i) {
    const std::size_t at = std::min<std::size_t>(
        7, static_cast<std::size_t>(0.5 * std::erfc(-gaussian[i] / std::sqrt(2.0)) * 8));
    EXPECT_EQ(mapped[i], law[at]) << gaussian[i];
  }
  EXPECT_THROW(mapToMarginal(gaussian, {}, mapped), std::invalid_argument);
  const std::vector<double> steps3{1, 2};
  EXPECT_THROW(rebuildWalk(x, steps3, out), std::invalid_argument);
}

}  // namespace
}  // namespace lagsf::stats
