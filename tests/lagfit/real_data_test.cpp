// lagfit on what users bring, as a user runs it: a stationary noise and its
// profile (--profile), and the checks that say when a series is not the
// fBm the interval assumes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "statistics/fgn.h"
#include "statistics/resample_sums.h"
#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildResult;

class RealData : public test::LagfitFolder {
 protected:
  ChildResult lagfit(const std::vector<std::string>& args) { return run(args); }

  // One value a line, each the shortest text that reads back to its float.
  void writeColumn(const std::string& name, const std::vector<float>& values) {
    std::string text;
    char line[32];
    for (float v : values) {
      std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(v));
      text += line;
    }
    dir_.write(name, text);
  }

  // A stationary noise in eighths (exact in decimal and in binary): a
  // linear congruential generator's steps, not cumulated.
  static std::vector<float> eighths(int n, unsigned seed) {
    std::vector<float> x(n);
    unsigned state = seed;
    for (int i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      x[i] =
          static_cast<float>(static_cast<double>(static_cast<long>((state >> 16) % 81) - 40) / 8.0);
    }
    return x;
  }

  // `text` with the first `from` replaced by `to`.
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

// --profile analyses y_i = sum_{j <= i} (x_j - mean): the same result, to
// the byte, as the column of those sums (formed here in double precision and
// kept to single, as lagfit keeps a series) given as a series of its own.
TEST_F(RealData, ProfileIsTheCumulativeSumOfTheValuesLessTheirMean) {
  const int n = 3000;
  const std::vector<float> x = eighths(n, 7);
  double mean = 0;
  for (float v : x)
    mean += v;
  mean /= n;
  std::vector<float> profile(n);
  double sum = 0;
  for (int i = 0; i < n; ++i)
    profile[i] = static_cast<float>(sum += x[i] - mean);
  writeColumn("noise.csv", x);
  writeColumn("profile.csv", profile);

  const ChildResult given = lagfit({"--json", "--csv", "noise.csv", "--column", "1", "--profile"});
  const ChildResult direct = lagfit({"--json", "--csv", "profile.csv", "--column", "1"});
  ASSERT_EQ(given.status, 0) << given.err;
  ASSERT_EQ(direct.status, 0) << direct.err;
  // The same but for the names, the flag, and the noise check, which is not
  // made on a profile (it would name --profile as its remedy).
  nlohmann::ordered_json expected = nlohmann::ordered_json::parse(direct.out);
  expected["table"] = "noise.csv, column 1";
  expected["profile"] = true;
  expected["noise"] = nullptr;
  EXPECT_EQ(given.out, expected.dump() + "\n");

  const ChildResult text = lagfit({"--csv", "noise.csv", "--column", "1", "--profile"});
  EXPECT_NE(text.out.find("\nprofile    the cumulative sum of the series less its mean is "
                          "analysed (--profile)\n"),
            std::string::npos)
      << text.out;
}

// The profile needs the values: refused with a table alone, and for a
// column with gaps, whose cumulative sum is not defined.
TEST_F(RealData, ProfileIsRefusedWithoutTheValuesOrWithGaps) {
  std::string gaps = "v\n";
  for (int i = 0; i < 300; ++i)
    gaps += i == 100 ? "NA\n" : std::to_string((i * 37) % 11) + "\n";
  dir_.write("gaps.csv", gaps);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } const cases[] = {
      {{"--profile", "--points", "300", "any.table"},
       "lagfit: --profile: the cumulative sum is formed from the series; give --series FILE or "
       "--csv FILE too\n"},
      {{"--profile", "--csv", "gaps.csv", "--column", "v", "--orders", "2"},
       "lagfit: gaps.csv, column v: --profile: the cumulative sum of a column with gaps (1 "
       "value missing) is not defined; fill the gaps or leave --profile out\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = lagfit(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}

// Each check as a user meets it: a series that is what the check looks for
// draws its warning, in the text (where the text puts it) and in the JSON
// with its own kind and object, and what the warning changes is changed.
TEST_F(RealData, EachCheckWarnsOnWhatItLooksFor) {
  const int n = 5000;
  stats::StandardNormal z(17);
  std::vector<float> floored(n), clustered(n), spiked(n), white(n);
  double walk = 0, garch = 0, variance = 1, step = 0, plain = 0;
  for (int i = 0; i < n; ++i) {
    const double e = z();
    floored[i] = static_cast<float>((walk += e) + 0.5 * z());
    variance = 0.05 + 0.1 * step * step + 0.85 * variance;
    clustered[i] = static_cast<float>(garch += step = std::sqrt(variance) * z());
    spiked[i] = static_cast<float>((plain += z()) + (i % 1000 == 500 ? 40.0 : 0.0));
    white[i] = static_cast<float>(z());
  }
  struct Case {
    const char* name;
    const std::vector<float>& series;
    const char* kind;
    const char* object;  // the check's JSON object, warns true
    const char* text;    // the start of its warning line
    bool before;         // said before the slope
  } const cases[] = {
      {"floor", floored, "measurement-noise", "measurement_noise",
       "\nwarning    the first lags carry a floor, as white noise on every value", false},
      {"garch", clustered, "volatility", "volatility",
       "\nwarning    the increments' variance comes in spells", false},
      {"spikes", spiked, "spikes", "spikes", "\nwarning    5 values stand out from both neighbours",
       false},
      {"white", white, "noise", nullptr,
       "\nwarning    the series looks like a stationary noise, not a walk: the slope ", true},
  };
  for (const Case& c : cases) {
    const std::string file = std::string(c.name) + ".csv";
    writeColumn(file, c.series);
    const ChildResult json = lagfit({"--json", "--csv", file, "--column", "1"});
    ASSERT_EQ(json.status, 0) << c.name << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    bool found = false;
    for (const nlohmann::json& w : j["warnings"])
      found = found || w["kind"] == c.kind;
    EXPECT_TRUE(found) << c.name << ": " << j["warnings"].dump();
    if (c.object) {
      EXPECT_TRUE(j[c.object]["warns"].get<bool>()) << c.name << json.out;
    }
    const ChildResult text = lagfit({"--csv", file, "--column", "1"});
    const std::size_t at = text.out.find(c.text);
    ASSERT_NE(at, std::string::npos) << c.name << text.out;
    EXPECT_EQ(at < text.out.find("\nslope      "), c.before) << c.name << text.out;
  }
  // The floor's H, with its interval from the inversion under the model,
  // holds the walk's 0.5, which the default's misses.
  const ChildResult floor = lagfit({"--json", "--csv", "floor.csv", "--column", "1"});
  const nlohmann::json f = nlohmann::json::parse(floor.out);
  EXPECT_GT(f["measurement_noise"]["hurst_ci"][1].get<double>(), 0.5) << floor.out;
  EXPECT_LT(f["measurement_noise"]["hurst_ci"][0].get<double>(), 0.5) << floor.out;
  EXPECT_LT(f["hurst_ci"][1].get<double>(), 0.5) << floor.out;
  // Volatility widens the interval about the estimate by its factor: the
  // same table without the series (so without the test) gives the interval
  // it widens.
  const ChildResult garchJson = lagfit({"--json", "--csv", "garch.csv", "--column", "1"});
  const nlohmann::json g = nlohmann::json::parse(garchJson.out);
  EXPECT_EQ(g["interval"], "test-inversion-widened");
  const double factor = g["volatility"]["factor"].get<double>();
  EXPECT_GT(factor, 1.0);
  std::vector<float> sums;
  stats::fitRangeLagSums(clustered, 1000, sums);
  dir_.write("garch.table", test::tableFromSums(sums));
  const nlohmann::json u =
      nlohmann::json::parse(lagfit({"--json", "--points", "5000", "garch.table"}).out);
  EXPECT_EQ(u["interval"], "test-inversion");
  const double h = g["hurst"].get<double>();
  ASSERT_EQ(h, u["hurst"].get<double>());
  EXPECT_NEAR(h - g["hurst_ci"][0].get<double>(), factor * (h - u["hurst_ci"][0].get<double>()),
              1e-12);
  EXPECT_NEAR(g["hurst_ci"][1].get<double>() - h, factor * (u["hurst_ci"][1].get<double>() - h),
              1e-12);
  // The spikes' points are named, counted from 1.
  const ChildResult spikes = lagfit({"--json", "--csv", "spikes.csv", "--column", "1"});
  EXPECT_EQ(nlohmann::json::parse(spikes.out)["spikes"]["at"],
            nlohmann::json::parse("[501,1501,2501,3501,4501]"));
}

// A long record's interval comes from the estimate's normal law, not from
// simulations; widened for volatility clustering, its line says so as the
// simulated one does (it once said nothing of the widening it carried).
TEST_F(RealData, ALongRecordsWidenedIntervalSaysSo) {
  const int n = 100000;
  stats::StandardNormal z(23);
  std::vector<float> clustered(n);
  double garch = 0, variance = 1, step = 0;
  for (int i = 0; i < n; ++i) {
    variance = 0.05 + 0.1 * step * step + 0.85 * variance;
    clustered[i] = static_cast<float>(garch += step = std::sqrt(variance) * z());
  }
  writeColumn("long.csv", clustered);
  const nlohmann::json j =
      nlohmann::json::parse(lagfit({"--json", "--csv", "long.csv", "--column", "1"}).out);
  ASSERT_EQ(j["interval"], "test-inversion-widened") << j.dump();
  ASSERT_EQ(j["inversion"]["method"], "normal-theory");
  char factor[32];
  std::snprintf(factor, sizeof factor, "%.2f", j["volatility"]["factor"].get<double>());
  const ChildResult text = lagfit({"--csv", "long.csv", "--column", "1"});
  EXPECT_NE(text.out.find("no series simulated; widened " + std::string(factor) +
                          " times for the volatility clustering of the increments, by a wild "
                          "bootstrap of the estimate (200 resamples))\n"),
            std::string::npos)
      << text.out;
}

// A record too short for an interval: the slope alone, and why; with a
// series of white noise, whose estimate lies below what fBm of any H gives,
// the interval is said to be the model's edge.
TEST_F(RealData, ShortRecordsGetNoIntervalAndTheEdgeIsSaid) {
  writeColumn("seven.csv", {1, 3, 2, 5, 4, 6, 5});
  const ChildResult text = lagfit({"--csv", "seven.csv", "--column", "1"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\n95% CI     none: N = 7 is below 60, the least length lagfit makes "
                          "an interval for (the estimate fits the mean squares of 3 lags or more "
                          "up to N / 20)\n"),
            std::string::npos)
      << text.out;
  const nlohmann::json j =
      nlohmann::json::parse(lagfit({"--json", "--csv", "seven.csv", "--column", "1"}).out);
  EXPECT_EQ(j["interval"], "none");
  EXPECT_TRUE(j["hurst_ci"].is_null());
  EXPECT_FALSE(j.contains("parametric"));  // nothing simulated
  EXPECT_EQ(j["interval_withheld"].get<std::string>().rfind("N = 7 is below 60", 0), 0u);

  stats::StandardNormal z(3);
  std::vector<float> white(5000);
  for (float& v : white)
    v = static_cast<float>(z());
  writeColumn("white.csv", white);
  const nlohmann::json w =
      nlohmann::json::parse(lagfit({"--json", "--csv", "white.csv", "--column", "1"}).out);
  const double hurst = w["hurst"].get<double>();
  const double low = w["hurst_ci"][0].get<double>(), high = w["hurst_ci"][1].get<double>();
  EXPECT_GE(low, 0.0);
  EXPECT_LE(high, 1.0);
  if (hurst < low || hurst > high) {
    // Outside its interval only where the interval is the model's edge.
    EXPECT_TRUE(w["hurst_ci_clipped"][0].get<bool>()) << w.dump();
    const ChildResult t = lagfit({"--csv", "white.csv", "--column", "1"});
    EXPECT_NE(t.out.find("(the slope is below what fBm of any H in (0, 1) gives: the interval "
                         "is the model's edge)\n"),
              std::string::npos)
        << t.out;
  }
}

}  // namespace
}  // namespace lagsf::lagfit
