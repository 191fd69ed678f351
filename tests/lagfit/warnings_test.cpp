// lagfit's line check as a user meets it: series whose log-log curve is no
// line (a trend under noise, a cycle under noise, a random walk under noise)
// and white noise each draw a warning that names its measure, on the text
// output and in the JSON; exact fBm with the default options draws none;
// and a range past N/10 is warned of.
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/fgn.h"
#include "statistics/resample_sums.h"
#include "tests/statistics/table_format.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildOptions;
using lagsf::test::ChildResult;
using lagsf::test::runProgram;
using stats::FgnSampler;
using stats::fitRangeLagSums;
using stats::StandardNormal;

class LineCheck : public ::testing::Test {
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

  ChildResult run(const std::vector<std::string>& args) {
    ChildOptions options;
    options.cwd = dir_.path();
    return runProgram(LAGFIT_PROGRAM, options, args);
  }

  std::vector<std::string> kinds(const std::string& json) {
    std::vector<std::string> found;
    const std::regex kind("\"kind\": \"([a-z]+)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), kind);
         it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1]);
    return found;
  }

  lagsf::test::TempDir dir_;
};

TEST_F(LineCheck, CurvesThatAreNoLineAndWhiteNoiseWarn) {
  const int n = 5000;
  double walk = 0;
  struct Case {
    const char* name;
    std::vector<float> series;
    const char* kind;
  };
  const Case cases[] = {
      // local slope 0 at small lags (the noise) to 2 at large ones (the trend)
      {"trend", made(n, [](int i, StandardNormal& z) { return 0.05 * i + z(); }), "bend"},
      {"cycle",
       made(n, [](int i, StandardNormal& z) { return std::sin(2 * M_PI * i / 40) + 0.3 * z(); }),
       "bend"},
      {"walk", made(n, [&](int, StandardNormal& z) { return (walk += 0.1 * z()) + z(); }), "bend"},
      {"white", made(n, [](int, StandardNormal& z) { return z(); }), "edge"},
  };
  for (const Case& c : cases) {
    writeTable(c.series, std::string(c.name) + ".table");
    const ChildResult json =
        run({"--json", "--points", std::to_string(n), std::string(c.name) + ".table"});
    EXPECT_EQ(json.status, 0) << c.name << json.err;
    EXPECT_EQ(kinds(json.out), std::vector<std::string>{c.kind}) << c.name << json.out;
    const ChildResult text = run({"--points", std::to_string(n), std::string(c.name) + ".table"});
    EXPECT_EQ(text.status, 0);
    const std::string expected = std::string(c.kind) == "bend"
                                     ? "\nwarning    the log-log curve bends in the fit range: "
                                     : "\nwarning    the slope ";
    EXPECT_NE(text.out.find(expected), std::string::npos) << c.name << text.out;
  }
  // The measure and its threshold are in the JSON.
  const ChildResult trend = run({"--json", "--points", "5000", "trend.table"});
  EXPECT_TRUE(std::regex_search(
      trend.out, std::regex("\"warnings\": \\[\\{\"kind\": \"bend\", \"measure\": \"bend z\", "
                            "\"value\": [0-9.e]+, \"threshold\": 4, \"message\": ")))
      << trend.out;
  // One local slope per lag of the fit range (1:100), rising from about 0
  // to nearly 2.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(trend.out, m, std::regex("\"local_slopes\": \\[([^\\]]*)\\]")));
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
      warned += !kinds(r.out).empty();
    }
  }
  EXPECT_EQ(warned, 0);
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

}  // namespace
}  // namespace lagsf::lagfit
