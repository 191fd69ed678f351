// The sampler's machinery: the arithmetic-only logarithm, exponential and
// normal variates that make a seed give the same samples everywhere, the
// autocovariance of fractional Gaussian noise to its last digits at every
// lag, and fractional Gaussian noise with that covariance at every length.
#include "statistics/fgn.h"

#include "platform/cpu_features.h"
#include "statistics/portable_lanes.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace lagsf::stats {
namespace {

TEST(PortableMath, AgreesWithTheLibraryToAFewUnitsInTheLastPlace) {
  for (double x : {1e-300, 2.2e-308, 1e-10, 0.1, 0.5, 0.70710678, 0.999999, 1.0, 1.000001, 1.5, 2.0,
                   3.14159, 10.0, 1000.0, 12345.678, 1e10, 1e300}) {
    const double exact = std::log(x);
    EXPECT_NEAR(portableLog(x), exact, 4e-16 * std::max(1.0, std::fabs(exact))) << x;
  }
  EXPECT_EQ(portableLog(1.0), 0.0);
  for (double x : {-700.0, -20.0, -1.0, -0.3, 0.0, 1e-9, 0.34657, 0.7, 1.0, 5.5, 100.0, 700.0}) {
    EXPECT_NEAR(portableExp(x) / std::exp(x), 1.0, 8e-16) << x;
  }
}

// The block forms give the bits of one at a time, in the lanes and out of
// them: a subnormal, 0 and NaN among the logarithms' inputs, |x| >= 700 and
// NaN among the exponentials', and a length that leaves a partial block.
TEST(PortableMath, BlocksGiveTheBitsOfOneAtATime) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> uniform(-30, 30);
  std::vector<double> in(83);
  for (double& v : in)
    v = uniform(random);
  in[3] = 750.0;
  in[20] = -700.0;
  in[41] = NAN;
  std::vector<double> out(in.size()), baseline(in.size());
  portableExps(in, out);
  lanes::expsInLanes(in.data(), baseline.data(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const double one = portableExp(in[i]);
    for (const double v : {out[i], baseline[i]})
      EXPECT_TRUE(std::memcmp(&one, &v, sizeof one) == 0 || (std::isnan(one) && std::isnan(v)))
          << i << " " << in[i];
  }
  for (double& v : in)
    v = portableExp(v / 3);  // positive, from e^-10 to e^10
  in[5] = 1e-310;
  in[30] = 0x1p-1022;
  in[50] = 0x1.fffffffffffffp1023;
  portableLogs(in, out);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const double one = portableLog(in[i]);
    EXPECT_EQ(std::memcmp(&one, &out[i], sizeof one), 0) << i << " " << in[i];
  }
  // Both copies of the kernels, whichever one this processor is given: the
  // baseline's (compiled here from the header) and AVX-512's where it runs.
  std::vector<double> copy(in.size());
  lanes::logsInLanes(in.data(), copy.data(), in.size());
  EXPECT_EQ(std::memcmp(copy.data(), out.data(), in.size() * sizeof(double)), 0);
#if LAGSF_WIDE_KERNELS
  if (platform::cpuHas(platform::CpuFeature::kAvx512F)) {
    portableLogsAvx512(in.data(), copy.data(), in.size());
    EXPECT_EQ(std::memcmp(copy.data(), out.data(), in.size() * sizeof(double)), 0);
  }
#endif
  portableLogs(in, in);  // in place
  EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(double)), 0);
  EXPECT_THROW(portableLogs(in, std::span<double>(out).first(3)), std::invalid_argument);
}

// The twister is std::mt19937_64, number for number, across many
// regenerations of its state, for seeds whose state starts at 0, at all
// ones and in between.
TEST(Twister64, IsTheStandardsSequence) {
  for (const std::uint64_t seed : {0ULL, 1ULL, 5489ULL, 0x9e3779b97f4a7c15ULL, ~0ULL}) {
    std::mt19937_64 standard(seed);
    Twister64 twister(seed);
    int differ = 0;
    for (int i = 0; i < 10000; ++i)
      differ += standard() != twister();
    EXPECT_EQ(differ, 0) << seed;
  }
}

// The first variates of seed 1, bit for bit: a change of the generator, the
// transform or their arithmetic changes every interval lagfit prints.
TEST(StandardNormal, FixedSequenceAndMoments) {
  StandardNormal pinned(1);
  EXPECT_EQ(pinned(), -0x1.42c3b2b722171p-5);
  EXPECT_EQ(pinned(), -0x1.8c1da014dda09p-2);
  EXPECT_EQ(pinned(), -0x1.fdd85e535a47ap-3);

  StandardNormal normal(7);
  const int n = 200000;
  double sum = 0, squares = 0, fourth = 0;
  for (int i = 0; i < n; ++i) {
    const double z = normal();
    sum += z;
    squares += z * z;
    fourth += z * z * z * z;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(squares / n, 1.0, 0.01);
  EXPECT_NEAR(fourth / n, 3.0, 0.06);
}

// The variates are made a block at a time with the logarithms taken lane by
// lane; they must be the polar method's, one at a time, bit for bit, across
// many blocks (every count of accepted pairs, the padded last lanes).
TEST(StandardNormal, BlocksGiveThePolarMethodsSequence) {
  for (std::uint64_t seed : {1u, 99u}) {
    StandardNormal normal(seed);
    std::mt19937_64 random(seed);
    for (int i = 0; i < 100000; i += 2) {
      double u = 0, v = 0, s = 0;
      do {
        u = static_cast<double>(random() >> 11) * 0x1.0p-52 - 1.0;
        v = static_cast<double>(random() >> 11) * 0x1.0p-52 - 1.0;
        s = u * u + v * v;
      } while (s >= 1.0 || s == 0.0);
      const double factor = std::sqrt(-2.0 * portableLog(s) / s);
      ASSERT_EQ(normal(), u * factor) << "variate " << i << ", seed " << seed;
      ASSERT_EQ(normal(), v * factor) << "variate " << i + 1 << ", seed " << seed;
    }
  }
}

TEST(SmoothSize, SmallestProductOfTwoThreeAndFive) {
  const std::pair<std::size_t, std::size_t> cases[] = {
      {1, 1}, {7, 8}, {1999, 2000}, {19999, 20000}, {49999, 50000}, {2049, 2160}};
  for (auto [n, m] : cases)
    EXPECT_EQ(smoothSize(n), m) << n;
}

// Sample autocovariances of many draws against
// gamma(k) = (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2, for an anti-persistent and
// a persistent H; the two samples of one draw are uncorrelated.
TEST(FgnSampler, CovarianceOfFractionalGaussianNoise) {
  for (double h : {0.2, 0.8}) {
    const int n = 37;  // an embedding of 2 * 40
    FgnSampler sampler(n, h);
    StandardNormal normal(11);
    std::vector<double> a(n), b(n);
    const int pairs = 6000;
    std::vector<double> cov(4, 0.0);
    double cross = 0;
    for (int r = 0; r < pairs; ++r) {
      sampler.drawPair(normal, a, b);
      for (const std::vector<double>* s : {&a, &b}) {
        for (int k = 0; k < 4; ++k) {
          const int lag = k == 3 ? 20 : k;
          cov[k] += (*s)[5] * (*s)[5 + lag];
        }
      }
      cross += a[5] * b[5];
    }
    for (int k = 0; k < 4; ++k) {
      const double lag = k == 3 ? 20 : k;
      const double gamma = 0.5 * (std::pow(lag + 1, 2 * h) - 2 * std::pow(lag, 2 * h) +
                                  std::pow(std::fabs(lag - 1), 2 * h));
      EXPECT_NEAR(cov[k] / (2 * pairs), gamma, 0.04) << "H " << h << " lag " << lag;
    }
    EXPECT_NEAR(cross / pairs, 0.0, 0.05) << "H " << h;
  }
}

// 113-bit arithmetic (the compiler's __float128: +, -, *, / only) for an
// independent reference: a logarithm and an exponential by their series,
// and gamma(k) as the integral H (2H - 1) int_{-1}^{1} (1 - |t|) (k + t)^(2H-2) dt,
// which has no difference of large powers in it, by Gauss-Legendre.
using Quad = __float128;

Quad quadAbs(Quad x) {
  return x < 0 ? -x : x;
}

// ln 2 as a double and the double nearest the rest.
const Quad kQuadLn2 = Quad(0x1.62e42fefa39efp-1) + Quad(0x1.abc9e3b39803fp-56);

Quad quadLog(Quad x) {  // x > 0
  int e = 0;
  while (x > 1.4142135623730950488)
    x /= 2, ++e;
  while (x < 0.70710678118654752440)
    x *= 2, --e;
  const Quad f = (x - 1) / (x + 1), f2 = f * f;
  Quad sum = 0, power = f;
  for (int n = 1; n < 120; n += 2, power *= f2)
    sum += power / n;
  return 2 * sum + e * kQuadLn2;
}

Quad quadExp(Quad y) {
  const int n = static_cast<int>(static_cast<double>(y / kQuadLn2) + (y < 0 ? -0.5 : 0.5));
  const Quad r = y - n * kQuadLn2;  // |r| <= 0.35
  Quad sum = 1, term = 1;
  for (int k = 1; k < 60; ++k)
    sum += term *= r / k;
  for (int i = 0; i < n; ++i)
    sum *= 2;
  for (int i = 0; i > n; --i)
    sum /= 2;
  return sum;
}

// The n-point Gauss-Legendre rule on [0, 1] in 113 bits (Newton's method on
// the Legendre polynomial from the usual first guesses).
void quadGaussLegendre(int n, std::vector<Quad>& node, std::vector<Quad>& weight) {
  node.resize(n), weight.resize(n);
  for (int i = 0; i < n; ++i) {
    Quad x = std::cos(M_PI * (i + 0.75) / (n + 0.5)), derivative = 1;
    for (int iteration = 0; iteration < 40; ++iteration) {
      Quad p0 = 1, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const Quad p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1, p1 = p2;
      }
      derivative = n * (x * p1 - p0) / (x * x - 1);
      x -= p1 / derivative;
    }
    node[i] = (x + 1) / 2;
    weight[i] = 1 / ((1 - x * x) * derivative * derivative);
  }
}

Quad quadFgnCovariance(double k, double h) {
  if (k == 1.0) return quadExp((2 * Quad(h) - 1) * kQuadLn2) - 1;  // 2^(2H-1) - 1
  static std::vector<Quad> node, weight;
  if (node.empty()) quadGaussLegendre(30, node, weight);
  const Quad alpha = 2 * Quad(h) - 2;
  Quad sum = 0;
  for (std::size_t i = 0; i < node.size(); ++i) {
    const Quad t = node[i];  // in (0, 1): the halves t and -t of (1 - |t|)
    sum +=
        weight[i] * (1 - t) * (quadExp(alpha * quadLog(k + t)) + quadExp(alpha * quadLog(k - t)));
  }
  return Quad(h) * (2 * Quad(h) - 1) * sum;
}

// gamma(k) against the 113-bit reference: a few units in the last place at
// every lag and H, k = 10^9 and H within 10^-6 of 1/2 included. The plain
// double difference of the powers has no correct digit left past k = 10^6.
TEST(FgnAutocovariance, KeepsItsDigitsAtEveryLag) {
  for (double k : {1.0, 2.0, 3.0, 7.0, 10.0, 100.0, 1e3, 12345.0, 1e6, 3e7, 1e9}) {
    for (double h : {0.01, 0.1, 0.3, 0.49, 0.499999, 0.500001, 0.51, 0.7, 0.8, 0.9, 0.97, 0.99}) {
      const Quad exact = quadFgnCovariance(k, h);
      const double got = fgnAutocovariance(k, h);
      const double relative = static_cast<double>(quadAbs((got - exact) / exact));
      EXPECT_LT(relative, 1e-14) << "k " << k << ", H " << h;
    }
  }
  // H = 1/2: independent increments, so exactly 0 past lag 0; and the
  // symmetry and lag 0 of any covariance.
  for (double k : {1.0, 2.0, 1e6})
    EXPECT_EQ(fgnAutocovariance(k, 0.5), 0.0) << k;
  EXPECT_EQ(fgnAutocovariance(0.0, 0.8), 1.0);
  EXPECT_EQ(fgnAutocovariance(-5.0, 0.8), fgnAutocovariance(5.0, 0.8));
  EXPECT_THROW(fgnAutocovariance(2.0, 1.0), std::invalid_argument);
  EXPECT_THROW(fgnAutocovariance(2.0, 0.0), std::invalid_argument);
}

// 10^6 increments at H 0.97: with the covariance's digits lost, the minimal
// embedding had negative eigenvalues, clipping them drew another law, and
// the mean squares of the sampled walk grew from lag 1 to 2 as H 0.86 to
// 0.89. Now no eigenvalue is negative and lag 2 over lag 1 is 2^2H again:
// the two samples of one draw hold the ratio to about 0.003 in H.
TEST(FgnSampler, LongSeriesKeepTheirExponent) {
  const int n = 1'000'000;
  for (double h : {0.03, 0.97}) {
    FgnSampler sampler(n, h);
    EXPECT_EQ(sampler.embeddingDoublings(), 0) << "H " << h;
    StandardNormal normal(2027);
    std::vector<double> a(n), b(n);
    sampler.drawPair(normal, a, b);
    for (const std::vector<double>* x : {&a, &b}) {
      double lag1 = 0, lag2 = 0;
      for (int i = 0; i + 2 <= n; ++i) {
        lag1 += (*x)[i] * (*x)[i];
        const double two = (*x)[i] + (*x)[i + 1];
        lag2 += two * two;
      }
      EXPECT_NEAR(std::log2(lag2 / lag1) / 2, h, 0.01) << "H " << h;
    }
  }
}

}  // namespace
}  // namespace lagsf::stats
