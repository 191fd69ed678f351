// lagfit's line check as a user meets it: series whose log-log curve is no
// line (a trend under noise, a cycle under noise, a random walk under noise)
// and white noise each draw a warning that names its measure, on the text
// output and in the JSON; exact fBm with the default options draws none;
// and a range past N/10 is warned of.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/fgn.h"
#include "statistics/resample_sums.h"
#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildResult;
using stats::FgnSampler;
using stats::fitRangeLagSums;
using stats::StandardNormal;

class LineCheck : public test::LagfitFolder {
 protected:
  // Writes the table lagsf makes of `series`.
  void writeTable(const std::vector<float>& series, const std::string& name) {
    std::vector<float> sums;
    fitRangeLagSums(series, 1000, sums);
    dir_.write(name, test::tableFromSums(sums));
  }

  std::vector<float> made(int n, const std::function<double(int, StandardNormal&)>& value) {
    StandardNormal normal(5);
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i)
      s[i] = static_cast<float>(value(i, normal));
    return s;
  }

  std::vector<std::string> kinds(const std::string& json) {
    std::vector<std::string> found;
    const std::regex kind("\"kind\":\"([a-z]+)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), kind);
         it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1]);
    return found;
  }
};

TEST_F(LineCheck, CurvesThatAreNoLineAndWhiteNoiseWarn) {
  const int n = 5000;
  double walk = 0;
  struct Case {
    const char* name;
    std::vector<float> series;
    const char* kind;
    std::vector<std::string> also = {};  // the other warnings it draws
  };
  const Case cases[] = {
      // local slope 0 at small lags (the noise) to 2 at large ones (the trend)
      {"trend", made(n, [](int i, StandardNormal& z) { return 0.05 * i + z(); }), "line"},
      // a cycle under noise is a stationary series: its curve saturates too
      {"cycle",
       made(n, [](int i, StandardNormal& z) { return std::sin(2 * M_PI * i / 40) + 0.3 * z(); }),
       "noise",
       {"cycle", "line"}},
      // the noise rules lags 1 to 20, where the estimate is made: slope near 0
      {"walk",
       made(n, [&](int, StandardNormal& z) { return (walk += 0.1 * z()) + z(); }),
       "line",
       {"edge"}},
      {"white", made(n, [](int, StandardNormal& z) { return z(); }), "noise"},
  };
  std::string trendJson;
  for (const Case& c : cases) {
    writeTable(c.series, std::string(c.name) + ".table");
    const ChildResult json =
        run({"--json", "--points", std::to_string(n), std::string(c.name) + ".table"});
    EXPECT_EQ(json.status, 0) << c.name << json.err;
    if (std::string(c.name) == "trend") trendJson = json.out;
    std::vector<std::string> expected{c.kind};
    expected.insert(expected.end(), c.also.begin(), c.also.end());
    EXPECT_EQ(kinds(json.out), expected) << c.name << json.out;
    const ChildResult text = run({"--points", std::to_string(n), std::string(c.name) + ".table"});
    EXPECT_EQ(text.status, 0);
    if (std::string(c.kind) == "line") {
      // Said before the slope, whose interval assumes the line.
      const std::size_t warning = text.out.find(
          "\nwarning    no single exponent over lags 1 to 100: the log-log curve "
          "is not a straight line (line check p = ");
      EXPECT_NE(warning, std::string::npos) << c.name << text.out;
      EXPECT_LT(warning, text.out.find("\nslope      ")) << c.name << text.out;
    } else if (std::string(c.kind) == "noise") {
      // Said before the slope too, with the remedy.
      const std::size_t warning =
          text.out.find("\nwarning    the series looks like a stationary noise, not a walk: ");
      EXPECT_NE(warning, std::string::npos) << c.name << text.out;
      EXPECT_LT(warning, text.out.find("\nslope      ")) << c.name << text.out;
      EXPECT_NE(text.out.find("; its exponent is that of its cumulative sum: --profile\n"),
                std::string::npos)
          << c.name << text.out;
    } else {
      EXPECT_NE(text.out.find("\nwarning    the slope "), std::string::npos) << c.name << text.out;
    }
  }
  // The measure and its threshold are in the JSON.
  EXPECT_TRUE(std::regex_search(
      trendJson, std::regex("\"warnings\":\\[\\{\"kind\":\"line\",\"measure\":\"p-value\","
                            "\"value\":[0-9.e-]+,\"threshold\":0.03,\"message\":")))
      << trendJson;
  // One local slope per lag of the fit range (1:100), rising from about 0
  // to nearly 2.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(trendJson, m, std::regex("\"local_slopes\":\\[([^\\]]*)\\]")));
  std::vector<double> local;
  const std::string list = m[1];
  const std::regex number("[-0-9.e]+");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), number);
       it != std::sregex_iterator(); ++it)
    local.push_back(std::stod(it->str()));
  ASSERT_EQ(local.size(), 100u);
  EXPECT_LT(local.front(), 0.2);
  EXPECT_GT(local.back(), 1.6);
}

TEST_F(LineCheck, ExactFbmWithDefaultOptionsDrawsNoWarning) {
  const int n = 2000;
  int warned = 0;
  for (double h : {0.2, 0.5, 0.8}) {
    FgnSampler sampler(n - 1, h);
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
      StandardNormal normal(seed * 31 + static_cast<std::uint64_t>(h * 100));
      std::vector<double> a(n - 1), b(n - 1);
      sampler.drawPair(normal, a, b);
      std::vector<float> series(n);
      double v = 0;
      for (int i = 1; i < n; ++i)
        series[i] = static_cast<float>(v += a[i - 1]);
      writeTable(series, "fbm.table");
      const ChildResult r = run({"--json", "--points", "2000", "fbm.table"});
      ASSERT_EQ(r.status, 0) << r.err;
      if (!kinds(r.out).empty()) {
        ++warned;
        std::cout << "H " << h << ", seed " << seed << ": " << r.out << "\n";
      }
    }
  }
  // The line check warns on 3 % of such series by design (0.36 expected of
  // 12); more than one would mean it no longer holds its level.
  EXPECT_LE(warned, 1);
}

TEST_F(LineCheck, RangePastATenthOfTheSeriesIsWarnedOf) {
  const std::vector<float> series =
      made(2000, [v = 0.0](int, StandardNormal& z) mutable { return v += z(); });
  writeTable(series, "walk.table");
  const ChildResult r = run({"--points", "2000", "--lags", "1:300", "walk.table"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nwarning    the fit range reaches lag 300, past N / 10 = 200.0: the "
                       "sums of far lags have few independent terms (default range: lags up "
                       "to 100)\n"),
            std::string::npos)
      << r.out;
  const ChildResult d = run({"--points", "2000", "walk.table"});
  EXPECT_EQ(d.out.find("warning"), std::string::npos) << d.out;
}

// A walk of symmetric alpha-stable steps (alpha 1.5, Chambers-Mallows-Stuck)
// has a straight log-log curve of slope near 1 whatever its exponent 1/alpha;
// only its increments show that it has no variance. A Gaussian walk of the
// same length draws no such warning. The check needs the series.
TEST_F(LineCheck, HeavyTailedStepsAreNamedWhenTheSeriesIsGiven) {
  const int n = 3000;
  const double alpha = 1.5;
  std::mt19937_64 engine(11);
  std::uniform_real_distribution<double> angle(-M_PI / 2, M_PI / 2);
  std::exponential_distribution<double> exponential(1.0);
  std::string stable, gaussian;
  StandardNormal normal(3);
  double a = 0, g = 0;
  std::vector<float> stableSeries(n), gaussianSeries(n);
  for (int i = 0; i < n; ++i) {
    const double v = angle(engine), w = exponential(engine);
    a += std::sin(alpha * v) / std::pow(std::cos(v), 1 / alpha) *
         std::pow(std::cos((1 - alpha) * v) / w, (1 - alpha) / alpha);
    g += normal();
    stableSeries[i] = static_cast<float>(a);
    gaussianSeries[i] = static_cast<float>(g);
  }
  for (const auto& [name, series] : {std::pair{std::string("stable"), stableSeries},
                                     std::pair{std::string("gauss"), gaussianSeries}}) {
    std::string text;
    char line[64];
    for (float v : series) {
      std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(v));
      text += line;
    }
    dir_.write(name + ".dat", text);
    writeTable(series, name + ".table");
  }
  const ChildResult heavy = run({"--series", "stable.dat", "--json", "stable.table"});
  ASSERT_EQ(heavy.status, 0) << heavy.err;
  EXPECT_EQ(kinds(heavy.out), std::vector<std::string>{"tails"}) << heavy.out;
  EXPECT_TRUE(std::regex_search(heavy.out, std::regex("\"tails\":\\{\"alpha\":1\\.[0-9]+,"
                                                      "\"upper\":1\\.[0-9]+,\"k\":55,"
                                                      "\"warns\":true\\}")))
      << heavy.out;
  const ChildResult text = run({"--series", "stable.dat", "stable.table"});
  EXPECT_NE(text.out.find("\nwarning    the increments have heavy tails: Hill's tail index 1."),
            std::string::npos)
      << text.out;
  const ChildResult light = run({"--series", "gauss.dat", "--json", "gauss.table"});
  ASSERT_EQ(light.status, 0) << light.err;
  EXPECT_TRUE(kinds(light.out).empty()) << light.out;
  EXPECT_NE(light.out.find("\"warns\":false},\"orders\":null,\"intermittency\":null,"
                           "\"multifractal\":null,\"magnitudes\":null,\"warnings\":[]"),
            std::string::npos)
      << light.out;
  // Without the series there is nothing to measure the tails on.
  const ChildResult table = run({"--points", "3000", "--json", "stable.table"});
  EXPECT_NE(table.out.find("\"tails\":null"), std::string::npos) << table.out;
}

// --lags auto on a random walk seen through white noise of three times its
// step: S(k)/(N-k) = 2(k + 18), slope 0 below lag 18 and 1 above. The search
// rejects the whole range, fits the longest range it accepts, and puts the
// crossover within a factor 2 of 18. On exact fBm the whole range passes and
// is fitted as it stands.
TEST_F(LineCheck, LagsAutoFindsTheScalingRangeAndTheCrossover) {
  double walk = 0;
  const std::vector<float> noisy =
      made(3000, [&](int, StandardNormal& z) { return (walk += z()) + 3 * z(); });
  writeTable(noisy, "noisy.table");
  const ChildResult json =
      run({"--points", "3000", "--lags", "auto", "--resamples", "100", "--json", "noisy.table"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      json.out, m,
      std::regex("\"scaling_range\":\\[([0-9]+),([0-9]+)\\],\"crossover\":\\{\"lag\":"
                 "([0-9.]+),\"ci\":\\[([0-9.]+),([0-9.]+)\\],\"other_lags\":\\[[0-9]+,"
                 "[0-9]+\\],\"other_slope\":[-0-9.e]+,\"other_slope_ci\":\\[[^\\]]+\\],"
                 "\"other_is_line\":true\\},"
                 "\"scaling_search\":\\{\"lags\":\\[1,150\\],\"whole_range_is_line\":"
                 "false,\"short_of_decade\":false,\"ranges_checked\":[0-9]+,\"searched_to\":150,"
                 "\"range_is_lower\":false\\}")))
      << json.out;
  const double crossover = std::stod(m[3]);
  EXPECT_GE(crossover, 9.0);
  EXPECT_LE(crossover, 36.0);
  EXPECT_LE(std::stod(m[4]), crossover);
  EXPECT_GE(std::stod(m[5]), crossover);
  // The range fitted is the one found, and a decade long at least.
  const int first = std::stoi(m[1]), last = std::stoi(m[2]);
  EXPECT_NE(json.out.find("\"lags\":[" + std::string(m[1]) + "," + std::string(m[2]) + "]"),
            std::string::npos);
  EXPECT_GE(last, 10 * first);
  EXPECT_NE(json.out.find("\"default_lags\":false"), std::string::npos);
  const ChildResult text =
      run({"--points", "3000", "--lags", "auto", "--resamples", "100", "noisy.table"});
  EXPECT_NE(text.out.find("\nrange      the longest range of lags 1:150 that the line check "
                          "accepts as a line (p = "),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\ncrossover  lag "), std::string::npos) << text.out;

  FgnSampler sampler(1999, 0.7);
  StandardNormal normal(22);
  std::vector<double> a(1999), b(1999);
  sampler.drawPair(normal, a, b);
  std::vector<float> fbm(2000);
  double v = 0;
  for (int i = 1; i < 2000; ++i)
    fbm[i] = static_cast<float>(v += a[i - 1]);
  writeTable(fbm, "fbm.table");
  const ChildResult whole =
      run({"--points", "2000", "--lags", "auto", "--resamples", "100", "fbm.table"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.out.substr(0, whole.out.find("\nfitted ") + 1),
            "table      fbm.table\n"
            "lags       1:100, 100 lags fitted\n"
            "range      the line check accepts the whole of lags 1:100 as a line\n")
      << whole.out << run({"--points", "2000", "fbm.table"}).out;
}

// The project's sample, monthly sunspot numbers, as the README shows it: the
// eleven-year cycle (half period near lag 66) makes the curve rise and fall
// inside the default range, and lagfit says so before the exponent, naming
// the cycle; the month-to-month noise is a floor on the first lags.
TEST_F(LineCheck, SunspotSampleWarnsBeforeTheExponent) {
  std::ifstream in(std::string(LAGSF_SOURCE_DIR) + "/examples/sunspots-monthly.dat",
                   std::ios::binary);
  std::vector<float> series;
  for (float v; in >> v;)
    series.push_back(v);
  ASSERT_EQ(series.size(), 3177u);
  writeTable(series, "sunspots.table");
  const ChildResult r = run({"--points", "3177", "sunspots.table"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.out,
      "table      sunspots.table\n"
      "lags       1:100, 100 lags fitted (the default range)\n"
      "fitted     ln(S(k) / (N - k)) against ln k, N = 3177, unweighted least squares\n"
      "warning    the curve falls from lag 53 to 100, as a cycle makes it (cycle check p = "
      "0.005 against 200 fBm curves, which never fall; 0.01 or less warns): a cycle of period "
      "about 121 steps, its mean square highest near lag 61; no single exponent holds across "
      "it: remove the cycle, or fit below a quarter of its period (--lags 1:30)\n"
      "warning    no single exponent over lags 1 to 100: the log-log curve is not a straight "
      "line (line check p = 0.005 against 200 straight fBm curves of this N and these lags; "
      "0.03 or less warns; it departs most at lags 9 (below the line), 100 (below) and 61 "
      "(above)); the slope, H and interval below hold only for fractional Brownian motion, "
      "which this curve does not follow\n"
      "slope      0.516128, standard error 0.019592 (generalized least squares on the mean "
      "squares of lags 1:20)\n"
      "95% CI     0.475925 to 0.555802 (test inversion, 200 resamples at each of 3 "
      "exponents, seed 1)\n"
      "           model: fractional Brownian motion, H in (0, 1), N = 3177\n"
      "ols slope  0.706354 (least squares over lags 1:100, dashed in the plot; R\xC2\xB2 is its)\n"
      "R\xC2\xB2         0.848880\n"
      "H          0.258064, 95% CI 0.237962 to 0.277901\n"
      "warning    the first lags carry a floor, as white noise on every value (measurement "
      "noise) adds: 68.5 % of the mean square at lag 1 (floor test p = 0.005 against 200 fBm "
      "curves, 0.01 or less warns), which pulls the estimate down; the H that accounts for it "
      "is 0.460, 95% CI 0.386 to 0.524 (test inversion under fBm seen through white noise of "
      "that share, lags 1:50)\n");
}

}  // namespace
}  // namespace lagsf::lagfit
