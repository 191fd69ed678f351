// Guards the machinery of the line check on small synthetic curves with
// known answers. How often the check warns on real series is the study
// program's business, not this.
#include "statistics/line_check.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace ls = lagsf::stats;

namespace {

constexpr int kResamples = 199;  // p-values are multiples of 1/200

// Lags 1..n as ln k, a straight line on them, and resamples that are the
// same line plus independent noise: what fBm resamples look like to the
// check, without the cost.
struct LineFixture : ::testing::Test {
  std::vector<double> x, line;
  std::vector<std::vector<double>> resamples;

  void make(int n, double noise, std::uint64_t seed = 7) {
    x.clear();
    line.clear();
    for (int k = 1; k <= n; ++k) {
      x.push_back(std::log(static_cast<double>(k)));
      line.push_back(0.3 + 1.2 * x.back());
    }
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, noise);
    resamples.assign(kResamples, line);
    for (auto& r : resamples)
      for (double& v : r)
        v += normal(random);
  }
};

TEST_F(LineFixture, PerfectLinePassesWithLargePValue) {
  make(100, 0.05);
  const ls::LineCheck c = ls::checkLine(x, line, resamples);
  EXPECT_FALSE(c.warns);
  // The data sits at the pooled centre, so almost every resample is as extreme.
  EXPECT_GT(c.pValue, 0.5);
  EXPECT_NEAR(c.slope, 1.2, 1e-12);
  EXPECT_NEAR(c.intercept, 0.3, 1e-12);
  EXPECT_EQ(c.resamples, kResamples);
  EXPECT_EQ(c.dimensions, 4);
  EXPECT_TRUE(c.worst.empty());
}

TEST_F(LineFixture, PValuesAreRanksAmongDataAndResamples) {
  make(60, 0.05);
  // The data drawn the way the resamples are: its p-values must be
  // multiples of 1/(R + 1), at least 1/(R + 1), at most 1.
  std::vector<double> y = line;
  std::mt19937_64 random(99);
  std::normal_distribution<double> normal(0.0, 0.05);
  for (double& v : y)
    v += normal(random);
  const ls::LineCheck c = ls::checkLine(x, y, resamples);
  for (double p : {c.pValue, c.pQuadratic, c.pPolynomial, c.pLocalSlope}) {
    const double ranks = p * (kResamples + 1);
    EXPECT_NEAR(ranks, std::round(ranks), 1e-9) << p;
    EXPECT_GE(p, 1.0 / (kResamples + 1));
    EXPECT_LE(p, 1.0);
  }
}

TEST_F(LineFixture, AddingALineToEveryCurveChangesNoPValue) {
  // The check measures departure from a line, so tilting and shifting the
  // data and every resample by the same line must leave it unchanged.
  make(80, 0.05);
  std::vector<double> y = line;
  for (std::size_t i = 0; i < y.size(); ++i)
    y[i] += 0.08 * std::sin(3 * x[i]);
  const ls::LineCheck before = ls::checkLine(x, y, resamples);
  auto tilt = [&](std::vector<double>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] += -2.0 + 0.7 * x[i];
  };
  tilt(y);
  for (auto& r : resamples)
    tilt(r);
  const ls::LineCheck after = ls::checkLine(x, y, resamples);
  EXPECT_EQ(before.pValue, after.pValue);
  EXPECT_EQ(before.pQuadratic, after.pQuadratic);
  EXPECT_EQ(before.pPolynomial, after.pPolynomial);
  EXPECT_EQ(before.pLocalSlope, after.pLocalSlope);
  EXPECT_NEAR(after.slope, before.slope + 0.7, 1e-9);
}

// Departures the check must see, each on its own statistic as well as in
// the combination, and where it departs.
struct Planted {
  const char* name;
  double centre;  // in ln k
  double width;   // in ln k
  double height;
  bool smooth;  // a broad hump: the polynomial and quadratic see it
};

class PlantedDeparture : public LineFixture, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedDeparture, IsSeenWhereItIs) {
  const Planted& p = GetParam();
  make(100, 0.02);
  std::vector<double> y = line;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double u = (x[i] - p.centre) / p.width;
    y[i] += p.height * std::exp(-0.5 * u * u);
  }
  const ls::LineCheck c = ls::checkLine(x, y, resamples);
  EXPECT_TRUE(c.warns);
  // Most extreme of all on some statistic: the combination can tie with
  // the one resample most extreme on each of the three.
  EXPECT_LE(c.pValue, 3.0 / (kResamples + 1) + 1e-12);
  if (p.smooth) {
    EXPECT_DOUBLE_EQ(c.pPolynomial, 1.0 / (kResamples + 1));
  } else {
    EXPECT_DOUBLE_EQ(c.pLocalSlope, 1.0 / (kResamples + 1));
  }
  // One of the worst points lies on the planted feature (the others may be
  // the ends, which the feature pulls the line away from).
  bool onIt = false;
  for (std::size_t w : c.worst)
    onIt = onIt || std::fabs(x[w] - p.centre) <= 2 * p.width;
  EXPECT_TRUE(onIt) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, PlantedDeparture,
                         ::testing::Values(Planted{"broad hump in the middle", 2.3, 0.6, 0.15,
                                                   true},
                                           Planted{"broad dip near the end", 4.1, 0.3, -0.15, true},
                                           Planted{"narrow bump", 3.4, 0.2, 0.1, false}),
                         [](const auto& info) {
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

TEST_F(LineFixture, GentleBendIsSeenByTheQuadratic) {
  make(100, 0.02);
  std::vector<double> y = line;
  for (std::size_t i = 0; i < y.size(); ++i)
    y[i] += 0.02 * x[i] * x[i];
  const ls::LineCheck c = ls::checkLine(x, y, resamples);
  EXPECT_TRUE(c.warns);
  EXPECT_DOUBLE_EQ(c.pQuadratic, 1.0 / (kResamples + 1));
}

TEST_F(LineFixture, GlsCurvatureIsAddedOnlyWhenAsked) {
  make(100, 0.02);
  std::vector<double> y = line;
  for (std::size_t i = 0; i < y.size(); ++i)
    y[i] += 0.02 * x[i] * x[i];
  ls::LineCheckOptions o;
  EXPECT_EQ(ls::checkLine(x, y, resamples, o).pGlsCurvature, 1.0);
  o.glsPoints = 12;
  o.useQuadratic = o.useLocalSlope = false;
  const ls::LineCheck c = ls::checkLine(x, y, resamples, o);
  EXPECT_DOUBLE_EQ(c.pGlsCurvature, 1.0 / (kResamples + 1));
  EXPECT_EQ(c.pValue, c.pGlsCurvature);
  // On a straight line it finds nothing.
  EXPECT_GT(ls::checkLine(x, line, resamples, o).pGlsCurvature, 0.5);
}

TEST_F(LineFixture, ThreePointsTestOneDegree) {
  make(3, 0.05);
  const ls::LineCheck c = ls::checkLine(x, line, resamples);
  EXPECT_EQ(c.dimensions, 1);
  EXPECT_FALSE(c.warns);
}

TEST_F(LineFixture, EachStatisticAloneGivesItsOwnPValue) {
  make(50, 0.05);
  std::vector<double> y = line;
  for (std::size_t i = 0; i < y.size(); ++i)
    y[i] += 0.03 * std::cos(2 * x[i]);
  const ls::LineCheck all = ls::checkLine(x, y, resamples);
  ls::LineCheckOptions o;
  o.useQuadratic = true;
  o.usePolynomial = o.useLocalSlope = false;
  EXPECT_EQ(ls::checkLine(x, y, resamples, o).pValue, all.pQuadratic);
  o.useQuadratic = false;
  o.usePolynomial = true;
  EXPECT_EQ(ls::checkLine(x, y, resamples, o).pValue, all.pPolynomial);
  o.usePolynomial = false;
  o.useLocalSlope = true;
  EXPECT_EQ(ls::checkLine(x, y, resamples, o).pValue, all.pLocalSlope);
  // Combining never gives less than the smallest of its parts allows.
  EXPECT_GE(all.pValue, std::min({all.pQuadratic, all.pPolynomial, all.pLocalSlope}));
}

// Each bad argument throws with a message that names what is wrong.
struct BadCall {
  const char* name;
  const char* message;  // a part of the message
  std::function<void(std::vector<double>&, std::vector<double>&, std::vector<std::vector<double>>&,
                     ls::LineCheckOptions&)>
      spoil;
};

class CheckLineRejects : public LineFixture, public ::testing::WithParamInterface<BadCall> {};

TEST_P(CheckLineRejects, WithItsReason) {
  make(20, 0.05);
  std::vector<double> y = line;
  ls::LineCheckOptions o;
  GetParam().spoil(x, y, resamples, o);
  try {
    ls::checkLine(x, y, resamples, o);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CheckLineRejects,
    ::testing::Values(BadCall{"sizes", "x has 19 values but y has 20",
                              [](auto& x, auto&, auto&, auto&) { x.pop_back(); }},
                      BadCall{"few", "at least 3 points",
                              [](auto& x, auto& y, auto& r, auto&) {
                                x.resize(2);
                                y.resize(2);
                                for (auto& c : r)
                                  c.resize(2);
                              }},
                      BadCall{"order", "x must increase strictly",
                              [](auto& x, auto&, auto&, auto&) { x[5] = x[4]; }},
                      BadCall{"nan", "point 3 is not finite",
                              [](auto&, auto& y, auto&, auto&) { y[3] = NAN; }},
                      BadCall{"resamples", "at least 19 resamples",
                              [](auto&, auto&, auto& r, auto&) { r.resize(18); }},
                      BadCall{"length", "resample 4 has 19 values",
                              [](auto&, auto&, auto& r, auto&) { r[4].pop_back(); }},
                      BadCall{"resamplenan", "resample 2 is not finite",
                              [](auto&, auto&, auto& r, auto&) { r[2][0] = INFINITY; }},
                      BadCall{"degree", "degree must be at least 2",
                              [](auto&, auto&, auto&, auto& o) { o.degree = 1; }},
                      BadCall{"window", "window must be positive",
                              [](auto&, auto&, auto&, auto& o) { o.window = 0; }},
                      BadCall{"level", "level must lie in (0, 1)",
                              [](auto&, auto&, auto&, auto& o) { o.level = 1; }},
                      BadCall{"nostatistic", "no statistic is used",
                              [](auto&, auto&, auto&, auto& o) {
                                o.useQuadratic = o.usePolynomial = o.useLocalSlope = false;
                                o.glsPoints = 0;
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
