// Guards the machinery of the multifractal analysis: the MRW sampler's
// covariance, the exponent and log-normal fits on planted curves, Hill's
// estimator on planted tails, the p-value, the heavy-tail guard, the request
// checks, the progress callback (every resample told, no bit changed, what it
// throws ends the analysis). The comparison estimators' exact properties
// are tested with the study (tests/study); the statistics (coverage, power,
// false alarms) are the study program's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/structure_functions.h"
#include "platform/threads.h"
#include "statistics/mrw.h"
#include "statistics/multifractal.h"
#include "statistics/surrogates.h"

namespace lagsf::stats {
namespace {

// --- The MRW sampler ---------------------------------------------------

struct CovarianceCase {
  int increments;
  double lambda2;
  double scale;
};

class MrwCovariance : public ::testing::TestWithParam<CovarianceCase> {};

// The embedding realises the log-correlated covariance at every lag the
// walk uses, and the mean makes E[exp(2 omega)] = 1.
TEST_P(MrwCovariance, EmbeddingRealisesTheTarget) {
  const CovarianceCase c = GetParam();
  MrwSampler sampler(c.increments, c.lambda2, c.scale);
  EXPECT_LT(sampler.clippedShare(), 1e-9);
  for (int lag = 0; lag < c.increments; ++lag) {
    const double target = lag < c.scale ? c.lambda2 * std::log(c.scale / (lag + 1.0)) : 0.0;
    EXPECT_NEAR(sampler.targetCovariance(lag), target, 1e-12) << "lag " << lag;
    EXPECT_NEAR(sampler.realisedCovariance(lag), target, 1e-9 * (1 + target)) << "lag " << lag;
  }
  EXPECT_NEAR(2 * sampler.mean() + 2 * sampler.targetCovariance(0), 0.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, MrwCovariance,
                         ::testing::Values(CovarianceCase{64, 0.04, 64},   // T = N
                                           CovarianceCase{100, 0.2, 10},   // T well below N
                                           CovarianceCase{50, 0.04, 500},  // T above N
                                           CovarianceCase{97, 0.1, 96.5},  // odd size, T not whole
                                           CovarianceCase{30, 0.0, 30}));  // no intermittency

// Drawn paths have the covariance asked for, the pair's two halves are
// independent, and the mean is the one that makes E[exp(2 omega)] = 1.
TEST(MrwSampler, DrawnOmegaHasTheCovariance) {
  const int n = 16, draws = 4000;
  const double lambda2 = 0.3, scale = 16;
  MrwSampler sampler(n, lambda2, scale);
  StandardNormal normal(7);
  std::vector<double> a(n), b(n);
  double mean = 0, var = 0, cov3 = 0, cross = 0;
  for (int d = 0; d < draws; ++d) {
    sampler.drawOmegaPair(normal, a, b);
    mean += a[5] + b[5];
    var += (a[5] - sampler.mean()) * (a[5] - sampler.mean());
    cov3 += (a[2] - sampler.mean()) * (a[5] - sampler.mean());
    cross += (a[5] - sampler.mean()) * (b[5] - sampler.mean());
  }
  const double v0 = lambda2 * std::log(scale), v3 = lambda2 * std::log(scale / 4);
  EXPECT_NEAR(mean / (2 * draws), -lambda2 * std::log(scale), 0.05);
  EXPECT_NEAR(var / draws, v0, 0.1 * v0);
  EXPECT_NEAR(cov3 / draws, v3, 0.15 * v0);
  EXPECT_NEAR(cross / draws, 0.0, 0.1 * v0);
}

// With lambda2 = 0 the walk is a plain Gaussian walk: every increment is a
// normal times exp(0).
TEST(MrwSampler, NoIntermittencyGivesAGaussianWalk) {
  MrwSampler sampler(10, 0.0, 10);
  StandardNormal walkNormal(3), plainNormal(3);
  std::vector<double> path(11);
  sampler.drawWalk(walkNormal, path);
  // The walk draws 2 x 2m normals for omega first (all scaled by 0).
  for (std::size_t j = 0; j < 2 * sampler.circulantSize(); ++j)
    plainNormal();
  for (int i = 0; i < 10; ++i)
    EXPECT_DOUBLE_EQ(path[i + 1] - path[i], plainNormal());
}

TEST(MrwSampler, RefusesBadParameters) {
  for (auto [n, l, t] : {std::tuple{0, 0.04, 10.0},
                         {10, -0.1, 10.0},
                         {10, NAN, 10.0},
                         {10, 0.04, 0.5},
                         {10, 0.04, INFINITY}})
    EXPECT_THROW(MrwSampler(n, l, t), std::invalid_argument) << n << " " << l << " " << t;
  MrwSampler sampler(10, 0.04, 10);
  StandardNormal normal(1);
  std::vector<double> wrong(10);
  EXPECT_THROW(sampler.drawWalk(normal, wrong), std::invalid_argument);
}

TEST(MrwZeta, IsTheBacryDelourMuzyCurve) {
  EXPECT_DOUBLE_EQ(mrwZeta(2, 0.04), 1.0);  // the walk's variance grows linearly
  EXPECT_DOUBLE_EQ(mrwZeta(1, 0.04), 0.52);
  EXPECT_DOUBLE_EQ(mrwZeta(4, 0.04), 1.84);
  EXPECT_DOUBLE_EQ(mrwZeta(3, 0.0), 1.5);
}

// --- The fits ----------------------------------------------------------

struct PlantedCurve {
  double hurst, lambda2;
  std::vector<double> orders;
};

class LogNormalFitCase : public ::testing::TestWithParam<PlantedCurve> {};

TEST_P(LogNormalFitCase, RecoversAPlantedCurve) {
  const PlantedCurve c = GetParam();
  std::vector<double> zeta;
  for (double q : c.orders)
    zeta.push_back((c.hurst + c.lambda2 / 2) * q - c.lambda2 * q * q / 2);
  const LogNormalFit fit = fitLogNormal(c.orders, zeta);
  EXPECT_NEAR(fit.lambda2, c.lambda2, 1e-12);
  EXPECT_NEAR(fit.hurst, c.hurst, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogNormalFitCase,
                         ::testing::Values(PlantedCurve{0.52, 0.04, {1, 2, 3, 4}},
                                           PlantedCurve{0.3, 0.0, {1, 2, 3, 4, 5, 6}},
                                           PlantedCurve{0.7, 0.1, {0.5, 1.5, 2.5}},
                                           PlantedCurve{0.5, 0.02, {4, 1, 3, 2}},
                                           PlantedCurve{0.4, 0.05, {1, 3}}));

TEST(LogNormalFit, RefusesWhatCannotBeFitted) {
  const std::vector<double> one{2}, oneZ{1}, two{2, 2}, twoZ{1, 1}, nanZ{0.5, NAN};
  EXPECT_THROW(fitLogNormal(one, oneZ), std::invalid_argument);
  EXPECT_THROW(fitLogNormal(two, twoZ), std::invalid_argument);
  const std::vector<double> orders{1, 2};
  EXPECT_THROW(fitLogNormal(orders, nanZ), std::invalid_argument);
  EXPECT_THROW(fitLogNormal(orders, oneZ), std::invalid_argument);
}

// A fixture of structure functions with planted power laws S_q(k) = c_q k^zeta_q.
class PlantedStructure : public ::testing::Test {
 protected:
  void SetUp() override {
    sf.orders = {1, 2, 3};
    sf.maxLag = 20;
    sf.values.resize(3 * 20);
    sf.pairs.assign(20, 1000);
    for (int o = 0; o < 3; ++o)
      for (int k = 1; k <= 20; ++k)
        sf.values[o * 20 + k - 1] = (o + 1.5) * std::pow(k, zeta[o]);
  }
  StructureFunctions sf;
  const double zeta[3] = {0.52, 1.0, 1.44};
};

TEST_F(PlantedStructure, SlopesAreTheExponents) {
  std::vector<int> lags;
  const std::vector<double> z = fitExponents(sf, 1, 20, 10, &lags);
  for (int o = 0; o < 3; ++o)
    EXPECT_NEAR(z[o], zeta[o], 1e-12);
  EXPECT_EQ(lags.size(), 20u);
}

// A lag with too few pairs is left out, whatever its value; so is one past
// the range.
TEST_F(PlantedStructure, LagsWithFewPairsAreLeftOut) {
  sf.pairs[4] = 3;
  sf.values[4] = 1e9;   // order 1, lag 5
  sf.values[19] = 1e9;  // order 1, lag 20, outside 1..19
  std::vector<int> lags;
  const std::vector<double> z = fitExponents(sf, 1, 19, 10, &lags);
  EXPECT_NEAR(z[0], zeta[0], 1e-12);
  EXPECT_EQ(lags.size(), 18u);
  EXPECT_EQ(std::count(lags.begin(), lags.end(), 5), 0);
}

TEST_F(PlantedStructure, TooFewLagsGiveNaN) {
  const std::vector<double> z = fitExponents(sf, 1, 2, 10);
  EXPECT_TRUE(std::isnan(z[0]));
}

// Extended self-similarity is the slope of ln S_q on ln S_3, not a ratio of
// the slopes on ln k: planted laws give zeta_q / zeta_3, and a curve that is
// no line in ln S_3 gives the least-squares slope worked by hand (ln S_3 =
// 0, 1, 2, 3 and ln S_1 = 0, 2, 2, 4 at lags 1 to 4: 6 / 5; the ratio of the
// slopes on ln k would be 1.215).
TEST_F(PlantedStructure, EssIsTheSlopeOnTheThirdOrder) {
  const std::vector<double> ess = fitEssExponents(sf, 2, 1, 20, 10);
  for (int o = 0; o < 3; ++o)
    EXPECT_NEAR(ess[o], zeta[o] / zeta[2], 1e-12);
  StructureFunctions bent;
  bent.orders = {1, 3};
  bent.maxLag = 4;
  bent.pairs.assign(4, 1000);
  bent.values = {1, std::exp(2.0), std::exp(2.0), std::exp(4.0),
                 1, std::exp(1.0), std::exp(2.0), std::exp(3.0)};
  EXPECT_NEAR(fitEssExponents(bent, 1, 1, 4, 10)[0], 1.2, 1e-12);
  EXPECT_TRUE(std::isnan(fitEssExponents(bent, 1, 1, 2, 10)[0]));  // 2 lags
  EXPECT_THROW(fitEssExponents(bent, 2, 1, 4, 10), std::invalid_argument);
}

// --- Signed means ------------------------------------------------------

// The signed means worked by hand: x = {0, 3, 2, 1, 0} (see the header),
// and a falling line x = -t, whose drift is all there is: M_1(k) = -k, and
// about that mean every increment is 0, so M_3 = 0 (a drift is no
// asymmetry). A gap leaves out the pairs that touch it.
TEST(SignedMeans, AreTheMeansAboutEachLagsMeanIncrement) {
  const std::vector<double> small = {0, 3, 2, 1, 0};
  const std::vector<double> odd = {1, 3};
  const std::vector<int> twoLags = {1, 2};
  const SignedMeans a = signedMeans(small, odd, twoLags);
  const std::vector<double> signedWant = {0, -2.0 / 3, 6, 128.0 / 27};
  const std::vector<double> absoluteWant = {1.5, 2, 7.5, 640.0 / 81};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(a.signedMean[i], signedWant[i], 1e-12) << i;
    EXPECT_NEAR(a.absoluteMean[i], absoluteWant[i], 1e-12) << i;
  }
  std::vector<double> line(400);
  for (int t = 0; t < 400; ++t)
    line[t] = -t;
  line[100] = NAN;
  const std::vector<int> lags = {1, 7, 30, 399, 400};
  const SignedMeans l = signedMeans(line, odd, lags);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(l.signedMean[i], -lags[i]);
    EXPECT_EQ(l.absoluteMean[i], lags[i]);
    EXPECT_EQ(l.signedMean[5 + i], 0.0);
    EXPECT_EQ(l.absoluteMean[5 + i], 0.0);
  }
  EXPECT_EQ(l.signedMean[3], -399.0);                                         // the one pair left
  EXPECT_TRUE(std::isnan(l.signedMean[4]) && std::isnan(l.absoluteMean[9]));  // none
  EXPECT_THROW(signedMeans(small, std::vector<double>{2}, twoLags), std::invalid_argument);
  EXPECT_THROW(signedMeans(small, odd, std::vector<int>{0}), std::invalid_argument);
  EXPECT_TRUE(oddWholeOrder(7) && !oddWholeOrder(9) && !oddWholeOrder(2) && !oddWholeOrder(3.5));
}

// The summary, case by case: one sign at every lag gives the exponent of
// |M_q| (here M = -2 k^1.5: exponent 1.5); a sign that changes gives the
// sign of most lags and its share, and no exponent; a tie goes to the
// sign of the asymmetry; means that are all 0 give no sign; a lag without
// a mean is passed over.
TEST(SignedMeans, SummaryOfSignsShareExponentAndAsymmetry) {
  const std::vector<int> lags = {1, 2, 3, 4};
  struct Case {
    const char* what;
    std::vector<double> m, a;
    int sign;
    double share, zeta, asymmetry;
    int lags;
  };
  const double r2 = 2 * std::pow(2.0, 1.5), r3 = 2 * std::pow(3.0, 1.5);
  const Case cases[] = {
      {"one sign", {-2, -r2, -r3, -16}, {4, 2 * r2, 2 * r3, 32}, -1, 1.0, 1.5, -0.5, 4},
      {"changes", {1, -1, 2, 3}, {2, 4, 4, 3}, 1, 0.75, NAN, (0.5 - 0.25 + 0.5 + 1) / 4, 4},
      {"tie", {1, -1, -2, 2}, {2, 1, 4, 4}, -1, 0.5, NAN, (0.5 - 1 - 0.5 + 0.5) / 4, 4},
      {"all zero", {0, 0, 0, 0}, {0, 1, 0, 0}, 0, 0.0, NAN, 0.0, 4},
      {"a lag without pairs", {NAN, 1, 2, 3}, {NAN, 1, 2, 3}, 1, 1.0, 1.0, 1.0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SignedOrder s = summariseSigned(3, lags, c.m, c.a);
    EXPECT_EQ(s.q, 3.0);
    EXPECT_EQ(s.sign, c.sign);
    EXPECT_DOUBLE_EQ(s.share, c.share);
    EXPECT_EQ(std::isnan(s.zeta), std::isnan(c.zeta));
    EXPECT_NEAR(s.asymmetry, c.asymmetry, 1e-12);
    EXPECT_EQ(s.lags, c.lags);
  }
  EXPECT_NEAR(summariseSigned(3, lags, cases[0].m, cases[0].a).zeta, 1.5, 1e-12);
  EXPECT_THROW(summariseSigned(3, lags, std::vector<double>{1, 2}, cases[0].a),
               std::invalid_argument);
}

// Through the whole analysis: a walk of skewed steps (-2 once for every two
// +1, shuffled) has a third moment of -2 per step, so M_3(k) = -2 k:
// negative at every lag, exponent near 1, as in the 4/5 law. A drift of
// 0.05 a step is added: the plain third moment would gain 3 (0.05 k) 2 k =
// 0.3 k^2 and change sign near lag 7; taken about the mean increment it does
// not. The drift is order 1's. The odd orders come in the order asked, the
// even one is not summarised, and a list without an odd order is refused.
TEST(SignedMeans, SkewedStepsGiveTheThirdMomentLawWhateverTheDrift) {
  const int n = 30001;
  std::vector<double> steps(n - 1);
  for (int i = 0; i < n - 1; ++i)
    steps[i] = (i % 3 == 0 ? -2.0 : 1.0) + 0.05;
  std::shuffle(steps.begin(), steps.end(), std::mt19937_64(4));
  std::vector<double> x(n, 0.0);
  for (int i = 1; i < n; ++i)
    x[i] = x[i - 1] + steps[i - 1];
  MultifractalRequest request;
  request.orders = {3, 2, 1};
  request.signedOrders = true;
  request.firstLag = 1;
  MultifractalOptions options;
  options.resamples = 0;
  options.tailGuard = false;
  const MultifractalResult r = analyseMultifractal(x, request, options);
  ASSERT_EQ(r.signedOrders.size(), 2u);
  const SignedOrder& third = r.signedOrders[0];
  EXPECT_EQ(third.q, 3.0);
  EXPECT_EQ(third.sign, -1);
  EXPECT_EQ(third.share, 1.0);
  EXPECT_EQ(third.lags, 100);
  EXPECT_NEAR(third.zeta, 1.0, 0.1);
  EXPECT_LT(third.asymmetry, 0.0);
  const SignedOrder& first = r.signedOrders[1];
  EXPECT_EQ(first.q, 1.0);
  EXPECT_EQ(first.sign, 1);
  EXPECT_NEAR(first.zeta, 1.0, 0.01);  // M_1(k) = 0.05 k, up to the ends
  EXPECT_EQ(r.integralScale, n);       // the default: the series' length

  request.signedOrders = false;
  EXPECT_TRUE(analyseMultifractal(x, request, options).signedOrders.empty());
  request.signedOrders = true;
  request.orders = {2, 4};
  EXPECT_THROW(analyseMultifractal(x, request, options), std::invalid_argument);
}

// --- Tails and p-values ------------------------------------------------

// A walk whose absolute increments are the quantiles of a Pareto law of
// index alpha, signs alternating: Hill's estimate is alpha.
std::vector<double> paretoWalk(int n, double alpha, std::uint64_t seed) {
  std::vector<double> steps(n - 1);
  for (int i = 0; i < n - 1; ++i)
    steps[i] = std::pow((i + 1.0) / n, -1.0 / alpha) * (i % 2 ? 1 : -1);
  std::shuffle(steps.begin(), steps.end(), std::mt19937_64(seed));
  std::vector<double> x(n, 0.0);
  for (int i = 1; i < n; ++i)
    x[i] = x[i - 1] + steps[i - 1];
  return x;
}

TEST(Hill, RecoversAPlantedTailIndex) {
  for (double alpha : {1.5, 3.0, 6.0}) {
    const TailIndex t = hillTailIndex(paretoWalk(10001, alpha, 1), 100);
    EXPECT_NEAR(t.alpha, alpha, 0.03 * alpha) << alpha;
    EXPECT_EQ(t.count, 100);
    EXPECT_EQ(t.increments, 10000);
  }
}

// An increment across a gap is no increment: the huge jump over the NaN is
// not seen, and the ones beside it touch the gap.
TEST(Hill, IncrementsAcrossAGapAreNotCounted) {
  std::vector<double> x = paretoWalk(2001, 3.0, 2);
  const TailIndex before = hillTailIndex(x, 50);
  x.insert(x.begin() + 1000, NAN);
  for (std::size_t i = 1001; i < x.size(); ++i)
    x[i] += 1e12;
  const TailIndex after = hillTailIndex(x, 50);
  EXPECT_EQ(after.increments, before.increments - 1);
  EXPECT_NEAR(after.alpha, before.alpha, 0.05 * before.alpha);
}

TEST(Hill, RefusesTooFewIncrements) {
  const std::vector<double> x{0, 1, 1, 3};
  EXPECT_THROW(hillTailIndex(x, 2), std::invalid_argument);  // 2 non-zero increments
  EXPECT_THROW(hillTailIndex(x, 1), std::invalid_argument);
}

TEST(Hill, OrdersAtOrAboveTheLowerBoundAreFlagged) {
  TailIndex t;
  t.alpha = 5.0;
  t.count = 100;  // bound 5 (1 - 2/10) = 4
  EXPECT_DOUBLE_EQ(tailLowerBound(t), 4.0);
  EXPECT_FALSE(momentMayBeInfinite(3.99, t));
  EXPECT_TRUE(momentMayBeInfinite(4.0, t));
  t.alpha = INFINITY;  // equal increments: no tail
  EXPECT_FALSE(momentMayBeInfinite(8, t));
}

// --- Shuffled surrogates -----------------------------------------------

class Surrogate : public ::testing::Test {
 protected:
  // A walk with distinct increments and two gaps (one of two values).
  void SetUp() override {
    x.resize(40);
    x[0] = 5;
    for (int i = 1; i < 40; ++i)
      x[i] = x[i - 1] + 0.1 * i * (i % 3 == 0 ? -1 : 1);
    x[10] = NAN;
    x[25] = x[26] = NAN;
  }
  static std::vector<double> stepsOf(const std::vector<double>& v) {
    std::vector<double> d;
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
      if (!std::isnan(v[i]) && !std::isnan(v[i + 1])) d.push_back(v[i + 1] - v[i]);
    std::sort(d.begin(), d.end());
    return d;
  }
  std::vector<double> x;
};

// The surrogate keeps the gaps, the jumps across them and the law of the
// increments (the same values, permuted), and is seeded.
TEST_F(Surrogate, PermutesIncrementsAndKeepsGaps) {
  std::uint64_t state = 9, again = 9;
  std::vector<double> a(40), b(40);
  shuffledSurrogate(x, state, a);
  shuffledSurrogate(x, again, b);
  EXPECT_EQ(state, again);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(std::isnan(a[i]), std::isnan(x[i])) << i;
    if (!std::isnan(a[i])) {
      EXPECT_EQ(a[i], b[i]) << i;
    }
  }
  EXPECT_EQ(a[0], x[0]);
  EXPECT_NEAR(a[11] - a[9], x[11] - x[9], 1e-12);
  EXPECT_NEAR(a[27] - a[24], x[27] - x[24], 1e-12);
  const std::vector<double> dx = stepsOf(x), da = stepsOf(a);
  ASSERT_EQ(dx.size(), da.size());
  for (std::size_t i = 0; i < dx.size(); ++i)
    EXPECT_NEAR(da[i], dx[i], 1e-12);
  // The next draw (the state moved on) is another permutation.
  std::vector<double> c(40);
  shuffledSurrogate(x, state, c);
  int differ = 0;
  for (int i = 0; i < 40; ++i)
    differ += !std::isnan(c[i]) && std::fabs(c[i] - a[i]) > 1e-12;
  EXPECT_GT(differ, 10);
}

TEST(PValue, CountsTiesAndDropsNaN) {
  const std::vector<double> sim{0.1, 0.2, 0.3, NAN};
  struct Case {
    double observed, expected;
  };
  for (const Case c :
       {Case{0.5, 1.0 / 4}, Case{0.0, 4.0 / 4}, Case{0.2, 3.0 / 4}, Case{0.25, 2.0 / 4}})
    EXPECT_DOUBLE_EQ(upperPValue(c.observed, sim), c.expected) << c.observed;
  EXPECT_TRUE(std::isnan(upperPValue(NAN, sim)));
}

// Points whose estimates are spread evenly over lambda2 -/+ w(lambda2),
// w = 0.01 + 0.5 lambda2: the band edges are the lines
// lo = 0.525 l - 0.0095 and hi = 1.475 l + 0.0095, and the interval is
// where they meet the estimate, inside the points and beyond them.
TEST(Belt, InvertsAPlantedBand) {
  std::vector<BeltPoint> points;
  for (double l : {0.1, 0.0, 0.04}) {  // any order
    BeltPoint p{l, {}};
    const double w = 0.01 + 0.5 * l;
    for (int j = 40; j >= 0; --j)
      p.estimates.push_back(l - w + 2 * w * j / 40);
    points.push_back(p);
  }
  struct Case {
    double estimate, low, high;
  };
  for (const Case c : {Case{0.03, (0.03 - 0.0095) / 1.475, (0.03 + 0.0095) / 0.525},
                       Case{-0.02, -0.0295, -0.0105},  // below the first point: shifted
                       Case{0.2, (0.2 - 0.0095) / 1.475, (0.2 + 0.0095) / 0.525}}) {
    double low = 0, high = 0;
    beltInterval(c.estimate, points, low, high);
    EXPECT_NEAR(low, c.low, 1e-12) << c.estimate;
    EXPECT_NEAR(high, c.high, 1e-12) << c.estimate;
  }
  double low = 0, high = 0;
  beltInterval(NAN, points, low, high);
  EXPECT_TRUE(std::isnan(low) && std::isnan(high));
  points.resize(1);  // a single point: a shift of its band
  beltInterval(0.05, points, low, high);
  EXPECT_NEAR(low, 0.1 + (0.05 - (0.1 + 0.95 * 0.06)), 1e-12);
  EXPECT_NEAR(high, 0.1 + (0.05 - (0.1 - 0.95 * 0.06)), 1e-12);
}

// --- The whole analysis ------------------------------------------------

// A straight line x[t] = t has |x[t+k] - x[t]|^q = k^q: zeta(q) = q exactly
// and no curvature, with or without gaps.
TEST(Analysis, LineHasExactExponents) {
  std::vector<double> x(500);
  for (int i = 0; i < 500; ++i)
    x[i] = i;
  for (bool gaps : {false, true}) {
    if (gaps)
      for (int i = 7; i < 500; i += 13)
        x[i] = NAN;
    MultifractalOptions options;
    options.resamples = 0;
    options.tailGuard = false;  // every increment equal: Hill has no tail to see
    const MultifractalResult r = analyseMultifractal(x, {}, options);
    ASSERT_EQ(r.orders.size(), 4u);
    for (const OrderExponent& o : r.orders)
      EXPECT_NEAR(o.zeta, o.q, 1e-9) << gaps;
    EXPECT_NEAR(r.lambda2, 0.0, 1e-9);
    EXPECT_NEAR(r.logNormalH, 1.0, 1e-9);
    EXPECT_EQ(r.lastLag, 25);
    EXPECT_TRUE(std::isnan(r.pValue));
  }
}

// A tiny case of the bootstrap and the test: p-values are multiples of
// 1/(B + 1), intervals hold the estimate's neighbourhood, and the same seed
// gives the same bits.
TEST(Analysis, TinyBootstrapIsSeededAndWellFormed) {
  MrwSampler sampler(999, 0.04, 1000);
  StandardNormal normal(11);
  std::vector<double> x(1000);
  sampler.drawWalk(normal, x);
  x[300] = NAN;
  MultifractalRequest request;
  request.ess = true;
  MultifractalOptions options;
  options.resamples = 19;
  options.tailGuard = false;  // the machinery, not the tails, is under test
  options.shuffledTest = true;
  const MultifractalResult a = analyseMultifractal(x, request, options);
  const MultifractalResult b = analyseMultifractal(x, request, options);
  ASSERT_FALSE(a.heavyTails);
  EXPECT_EQ(a.resamplesMrw, 19);
  EXPECT_EQ(a.resamplesFbm, 19);
  EXPECT_EQ(a.resamplesShuffled, 19);
  ASSERT_EQ(a.nulls.size(), 3u);
  double largest = 0;
  for (const NullTest& t : a.nulls) {
    EXPECT_NEAR(t.pValue * 20, std::round(t.pValue * 20), 1e-9) << t.name;
    EXPECT_GE(t.pValue, 1.0 / 20) << t.name;
    EXPECT_EQ(t.resamples, 19) << t.name;
    largest = std::max(largest, t.pValue);
  }
  EXPECT_EQ(a.nulls[0].pValue, a.pValueFbm);
  EXPECT_EQ(a.nulls[1].pValue, a.pValueShuffled);
  EXPECT_EQ(a.pValue, largest);
  EXPECT_LE(a.lambda2Low, a.lambda2High);
  for (const OrderExponent& o : a.orders) {
    EXPECT_LT(o.ciLow, o.ciHigh) << o.q;
    EXPECT_LT(std::fabs(o.zeta - (o.ciLow + o.ciHigh) / 2), 0.5) << o.q;
  }
  EXPECT_DOUBLE_EQ(a.orders[2].ess, 1.0);  // S_3 against itself
  for (const OrderExponent& o : {a.orders[0], a.orders[1], a.orders[3]}) {
    EXPECT_LE(o.essLow, o.ess) << o.q;
    EXPECT_GE(o.essHigh, o.ess) << o.q;
    EXPECT_NEAR(o.ess, o.q / 3, 0.2) << o.q;
  }
  EXPECT_EQ(a.pValue, b.pValue);
  EXPECT_EQ(a.pValueShuffled, b.pValueShuffled);
  EXPECT_EQ(a.lambda2Low, b.lambda2Low);
  EXPECT_EQ(a.orders[3].ciHigh, b.orders[3].ciHigh);
  options.seed = 2;
  const MultifractalResult c = analyseMultifractal(x, request, options);
  EXPECT_NE(a.lambda2Low, c.lambda2Low);
  EXPECT_EQ(a.lambda2, c.lambda2);  // the estimate is the data's alone
}

// FNV-1a over the bits of every number of a result.
std::uint64_t resultHash(const MultifractalResult& r) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&h](double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
      h = (h ^ ((bits >> (8 * i)) & 0xff)) * 0x100000001b3ULL;
  };
  for (const OrderExponent& o : r.orders)
    for (double v : {o.zeta, o.ciLow, o.ciHigh, o.ess, o.essLow, o.essHigh})
      mix(v);
  for (double v : {r.hurst, r.logNormalH, r.lambda2, r.lambda2Low, r.lambda2High, r.pValue,
                   r.pValueFbm, r.pValueShuffled, r.clippedShare})
    mix(v);
  const MagnitudeResult& m = r.magnitudes;
  for (double v : {m.lambda2, m.lambda2Low, m.lambda2High, m.c1, m.c1Low, m.c1High, m.c3, m.c3Low,
                   m.c3High, m.integralScale, m.integralScaleLow, m.integralScaleHigh})
    mix(v);
  for (const NullTest& t : r.nulls)
    mix(t.pValue);
  for (int v : {r.resamplesMrw, r.resamplesFbm, r.resamplesShuffled})
    mix(v);
  return h;
}

// The case of the tiny bootstrap above, with every bootstrap run.
struct TinyCase {
  std::vector<double> x = std::vector<double>(1000);
  MultifractalRequest request;
  MultifractalOptions options;
  TinyCase() {
    MrwSampler sampler(999, 0.04, 1000);
    StandardNormal normal(11);
    sampler.drawWalk(normal, x);
    x[300] = NAN;
    request.ess = true;
    options.resamples = 19;
    options.tailGuard = false;
    options.shuffledTest = true;
  }
};

// On one core every bootstrap tells each of its resamples in turn; on
// several the count steps on but always ends at the total; and neither the
// telling nor the number of cores changes a bit.
TEST(AnalysisProgress, EveryResampleIsToldAndNoBitChanges) {
  TinyCase c;
  const MultifractalResult plain = analyseMultifractal(c.x, c.request, c.options);
  std::vector<std::string> told;
  c.options.progress = [&told](const std::string& what, int done, int total) {
    EXPECT_EQ(total, 19) << what;
    told.push_back(what + " " + std::to_string(done));
  };
  MultifractalResult watched;
  {
    platform::CoreLimit one(1);
    watched = analyseMultifractal(c.x, c.request, c.options);
  }
  EXPECT_EQ(resultHash(watched), resultHash(plain));
  // The walks come two a draw, the shuffles one at a time.
  std::vector<std::string> expected;
  for (const char* what : {kMrwBootstrap, kFbmBootstrap, kSecondMrwBootstrap})
    for (int done = 2; done <= 20; done += 2)
      expected.push_back(std::string(what) + " " + std::to_string(std::min(done, 19)));
  for (int done = 1; done <= 19; ++done)
    expected.push_back(std::string(kShuffledBootstrap) + " " + std::to_string(done));
  EXPECT_EQ(told, expected);

  // Three cores: each bootstrap's counts increase and end at 19.
  std::vector<std::pair<std::string, int>> steps;
  c.options.progress = [&steps](const std::string& what, int done, int) {
    steps.emplace_back(what, done);
  };
  MultifractalResult threaded;
  {
    platform::CoreLimit three(3);
    threaded = analyseMultifractal(c.x, c.request, c.options);
  }
  EXPECT_EQ(resultHash(threaded), resultHash(plain));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool last = i + 1 == steps.size() || steps[i + 1].first != steps[i].first;
    if (last) {
      EXPECT_EQ(steps[i].second, 19) << steps[i].first;
    } else {
      EXPECT_LT(steps[i].second, steps[i + 1].second) << steps[i].first;
    }
  }
}

// What the callback throws ends the analysis at once and reaches the
// caller unchanged, in every bootstrap.
TEST(AnalysisProgress, WhatTheCallbackThrowsEndsTheAnalysis) {
  struct Stop {};
  platform::CoreLimit one(1);
  for (const char* where :
       {kMrwBootstrap, kFbmBootstrap, kSecondMrwBootstrap, kShuffledBootstrap}) {
    TinyCase c;
    int calls = 0;
    int before = 0;
    c.options.progress = [&](const std::string& what, int done, int) {
      ++calls;
      if (what == where && done == 4) throw Stop{};
      if (what != where) before = calls;
    };
    EXPECT_THROW(analyseMultifractal(c.x, c.request, c.options), Stop) << where;
    EXPECT_EQ(calls, before + (where == kShuffledBootstrap ? 4 : 2)) << where;
  }
}

// One order has no curvature to measure: its exponent and interval, and no
// intermittency, test or warning (light tails: tail index 8, nothing to
// withhold).
TEST(Analysis, OneOrderGivesItsExponentAlone) {
  const std::vector<double> x = paretoWalk(4001, 8.0, 3);
  MultifractalRequest request;
  request.orders = {2};
  MultifractalOptions options;
  options.resamples = 6;
  const MultifractalResult r = analyseMultifractal(x, request, options);
  ASSERT_EQ(r.orders.size(), 1u);
  EXPECT_TRUE(std::isfinite(r.orders[0].ciLow));
  EXPECT_LT(r.orders[0].ciLow, r.orders[0].ciHigh);
  EXPECT_FALSE(r.heavyTails);
  EXPECT_TRUE(std::isnan(r.lambda2));
  // The test is of the magnitudes, which need no second order.
  EXPECT_TRUE(std::isfinite(r.pValue));
  EXPECT_EQ(r.resamplesMrw, 6);
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front().kind << ": " << r.warnings.front().message;
}

// Increments with tail index 1.5: orders 2 to 4 may have infinite moments,
// so the intermittency and the test are withheld with a warning.
TEST(Analysis, HeavyTailsWithholdTheSpectrum) {
  const std::vector<double> x = paretoWalk(4001, 1.5, 5);
  MultifractalOptions options;
  options.resamples = 5;
  const MultifractalResult r = analyseMultifractal(x, {}, options);
  EXPECT_TRUE(r.heavyTails);
  EXPECT_TRUE(std::isnan(r.lambda2));
  // The magnitudes need no moment: their lambda2 and the test answer.
  EXPECT_TRUE(std::isfinite(r.magnitudes.lambda2));
  EXPECT_TRUE(std::isfinite(r.pValue));
  EXPECT_TRUE(std::isnan(r.lambda2Low));
  EXPECT_FALSE(r.orders[0].momentMayBeInfinite);
  EXPECT_TRUE(std::isfinite(r.orders[0].ciLow));
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(r.orders[i].momentMayBeInfinite);
    EXPECT_FALSE(r.orders[i].fitted);
  }
  bool warned = false;
  for (const MultifractalWarning& w : r.warnings)
    warned = warned || w.kind == "heavy-tails";
  EXPECT_TRUE(warned);
}

TEST(Analysis, RefusesBadRequests) {
  std::vector<double> x(200);
  for (int i = 0; i < 200; ++i)
    x[i] = std::sin(i * 0.37) + 0.01 * i;
  struct Case {
    std::string what;
    MultifractalRequest request;
    MultifractalOptions options;
    std::string message;
  };
  std::vector<Case> cases;
  auto add = [&](std::string what, auto change, std::string message) {
    Case c;
    c.what = std::move(what);
    c.message = std::move(message);
    c.options.resamples = 0;
    change(c);
    cases.push_back(c);
  };
  add(
      "order 0",
      [](Case& c) {
        c.request.orders = {0, 2};
      },
      "order 0");
  add(
      "order 9",
      [](Case& c) {
        c.request.orders = {1, 9};
      },
      "order 9");
  add(
      "repeat",
      [](Case& c) {
        c.request.orders = {2, 2};
      },
      "repeated");
  add(
      "no orders", [](Case& c) { c.request.orders = {}; }, "no orders");
  add(
      "first -1", [](Case& c) { c.request.firstLag = -1; }, "lags -1:");
  add(
      "short range", [](Case& c) { c.request.lastLag = 2; }, "lags 1:2");
  add(
      "range past N", [](Case& c) { c.request.lastLag = 200; }, "N = 200");
  add(
      "pairs", [](Case& c) { c.request.minPairs = 0; }, "minPairs");
  add(
      "resamples", [](Case& c) { c.options.resamples = -1; }, "resamples");
  add(
      "scale", [](Case& c) { c.options.integralScale = 0.5; }, "integral scale");
  for (const Case& c : cases) {
    try {
      analyseMultifractal(x, c.request, c.options);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
  std::vector<double> shortSeries(39, 1.0), infinite = x;
  infinite[17] = INFINITY;
  EXPECT_THROW(analyseMultifractal(shortSeries, {}, {}), std::invalid_argument);
  EXPECT_THROW(analyseMultifractal(infinite, {}, {}), std::invalid_argument);
}

// The three nulls on planted cases: a cascade's magnitudes are correlated
// beyond every null's, so each p-value is the least one, 1 / (R + 1), and
// the series is called multifractal; a walk of independent steps is as its
// shuffles are, and a null holds.
TEST(Analysis, TheNullsTellACascadeFromIndependentSteps) {
  MultifractalOptions options;
  options.resamples = 19;
  {
    MrwSampler sampler(3999, 0.1, 4000);
    StandardNormal normal(21);
    std::vector<double> x(4000);
    sampler.drawWalk(normal, x);
    const MultifractalResult r = analyseMultifractal(x, {}, options);
    ASSERT_EQ(r.nulls.size(), 3u);
    for (const NullTest& t : r.nulls)
      EXPECT_EQ(t.pValue, 1.0 / 20) << t.name;
    EXPECT_EQ(r.nulls[0].name, kFbmNull);
    EXPECT_EQ(r.nulls[1].name, kShuffledNull);
    EXPECT_EQ(r.nulls[2].name, kMarginalNull);
    EXPECT_EQ(r.pValue, 1.0 / 20);
    EXPECT_TRUE(r.held.empty());
    EXPECT_FALSE(r.magnitudes.shortMemory);
    EXPECT_TRUE(r.claimed);
    EXPECT_NEAR(r.magnitudes.lambda2, 0.1, 0.05);
    EXPECT_LE(r.magnitudes.lambda2Low, r.magnitudes.lambda2);
    EXPECT_GE(r.magnitudes.lambda2High, r.magnitudes.lambda2);
  }
  {
    const std::vector<double> x = paretoWalk(4000, 6.0, 8);
    const MultifractalResult r = analyseMultifractal(x, {}, options);
    ASSERT_EQ(r.nulls.size(), 3u);
    EXPECT_GT(r.nulls[1].pValue, kNullLevel);
    EXPECT_FALSE(r.held.empty());
    EXPECT_FALSE(r.claimed);
    double largest = 0;
    for (const NullTest& t : r.nulls)
      largest = std::max(largest, t.pValue);
    EXPECT_EQ(r.pValue, largest);
  }
}

// A sign is claimed only against random signs: skewed steps keep theirs,
// with the least p-value; a Gaussian walk's third order has none (sign 0,
// no exponent), whatever its majority sign over the lags.
TEST(Analysis, SignedOrdersClaimASignOnlyAgainstRandomSigns) {
  const int n = 8001;
  std::vector<double> skewed(n, 0.0), gaussian(n, 0.0);
  StandardNormal normal(5);
  for (int i = 1; i < n; ++i) {
    const double u = std::max(1e-300, normalLaw(normal()));
    skewed[i] = skewed[i - 1] + 1.0 + std::log(u);  // 1 - Exp(1): skewness -2
    gaussian[i] = gaussian[i - 1] + normal();
  }
  MultifractalRequest request;
  request.orders = {1, 2, 3};
  request.signedOrders = true;
  MultifractalOptions options;
  options.resamples = 19;
  const MultifractalResult s = analyseMultifractal(skewed, request, options);
  EXPECT_EQ(s.firstLag, 10);               // the orders' default range
  EXPECT_EQ(s.signedOrders[1].lags, 100);  // the signed means' lags: 1 to 100
  ASSERT_EQ(s.signedOrders.size(), 2u);
  EXPECT_EQ(s.signedOrders[1].q, 3.0);
  EXPECT_EQ(s.signedOrders[1].sign, -1);
  EXPECT_EQ(s.signedOrders[1].pValue, 1.0 / 20);
  const MultifractalResult g = analyseMultifractal(gaussian, request, options);
  EXPECT_GT(g.signedOrders[1].pValue, kNullLevel);
  EXPECT_EQ(g.signedOrders[1].sign, 0);
  EXPECT_TRUE(std::isnan(g.signedOrders[1].zeta));
  EXPECT_GE(g.signedOrders[1].share, 0.5);
}

}  // namespace
}  // namespace lagsf::stats
