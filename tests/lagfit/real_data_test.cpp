// lagfit on what users bring, as a user runs it: a stationary noise and its
// profile (--profile), and the checks that say when a series is not the
// fBm the interval assumes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildOptions;
using lagsf::test::ChildResult;
using lagsf::test::runProgram;
using lagsf::test::TempDir;

class RealData : public ::testing::Test {
 protected:
  ChildResult lagfit(const std::vector<std::string>& args) {
    ChildOptions options;
    options.cwd = dir_.path();
    return runProgram(LAGFIT_PROGRAM, options, args);
  }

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

  TempDir dir_;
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

}  // namespace
}  // namespace lagsf::lagfit
