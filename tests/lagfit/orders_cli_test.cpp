// lagfit --orders, run as a user runs it: the exponents of every order from
// the series, the intermittency and the test, in text and JSON, and the
// refusals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/fbm.h"
#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildResult;

class Orders : public test::LagfitFolder {
 protected:
  void SetUp() override {
    // fBm of H 0.7, the series file and the table lagsf makes of it.
    series_ =
        writeSeriesAndTable(test::fractionalBrownianMotion(2048, 0.7, 17), "s.dat", "s.table");
    dir_.write("s.csv", "value\n" + dir_.read("s.dat"));
  }

  std::vector<float> series_;  // the values as lagfit reads them
};

// The text: one line per order, in the order given, then lambda2 and the
// test; zeta(2) is the fit of the second order's mean squares over the same
// lags, which is the least-squares slope lagfit draws.
TEST_F(Orders, TextGivesEachOrderThenTheIntermittencyAndTheTest) {
  const ChildResult r =
      run({"--series", "s.dat", "--orders", "3,1,2", "--resamples", "40", "s.table"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::regex orderLine(
      "\n(zeta\\(q\\)    |           )q = ([0-9.]+): ([-0-9.]+), 95% CI ([-0-9.]+) to ([-0-9.]+), "
      "H\\(q\\) ([-0-9.]+)(?=\n)");
  std::vector<double> qs, zetas;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), orderLine);
       it != std::sregex_iterator(); ++it) {
    const double q = std::stod((*it)[2]), zeta = std::stod((*it)[3]);
    qs.push_back(q);
    zetas.push_back(zeta);
    EXPECT_LT(std::stod((*it)[4]), zeta) << "q " << q;
    EXPECT_GT(std::stod((*it)[5]), zeta) << "q " << q;
    EXPECT_NEAR(std::stod((*it)[6]), zeta / q, 1e-6) << "q " << q;
  }
  ASSERT_EQ(qs, (std::vector<double>{3, 1, 2})) << r.out;
  // fBm: zeta(q) = q H, so about 2.1, 0.7 and 1.4.
  EXPECT_NEAR(zetas[0], 2.1, 0.35);
  EXPECT_NEAR(zetas[1], 0.7, 0.12);
  // The orders' default range starts at lag 10; the magnitudes' covariance
  // runs over lags 1 to N / 20; each null's p-value, then the verdict.
  const std::string number = "[-0-9.]+";
  const std::string interval = number + ", 95% CI " + number + " to " + number;
  EXPECT_TRUE(std::regex_search(
      r.out,
      std::regex("\nlambda2    " + interval +
                 " \\(intermittency: the curvature of zeta\\(q\\) in the log-normal model, "
                 "lags 10:100\\)\nmagnitudes lambda2 " +
                 interval +
                 " \\(the covariance of ln \\|x\\[j\\+1\\] - x\\[j\\]\\| against "
                 "ln\\(tau \\+ 1\\), tau 1:100\\)\n           c1 " +
                 interval + "; c3 " + interval +
                 " \\(the slopes of the cumulants of ln \\|x\\[j\\+k\\] - x\\[j\\]\\| "
                 "against ln k, lags 10:100\\)\n           integral scale T = [0-9]+(, 95% CI "
                 "[0-9]+ to [0-9]+)? \\(where the covariance's log law ends; the record's length "
                 "when it does not end inside it\\)\n(           the correlations fall off "
                 "[^\n]*\n)?mf test    p = ([0-9.]+) that the series is not multifractal, the "
                 "largest of the nulls' \\(the magnitudes' lambda2 among surrogates\\): fBm at "
                 "H = [0-9.]+ p = [0-9.]+ \\(40\\), shuffled increments p = [0-9.]+ \\(40\\), "
                 "fGn through the increments' law p = [0-9.]+ \\(40\\); (multifractal at 5 %|not "
                 "multifractal at 5 %: the curvature is that of (fBm|the marginal law|the "
                 "linear correlations)|not multifractal: every null rejects, but the magnitudes' "
                 "correlations are a short memory's)\n")))
      << r.out;

  // The same column from a CSV file gives the same exponents.
  const ChildResult csv = run({"--csv", "s.csv", "--column", "value", "--header", "yes", "--orders",
                               "3,1,2", "--resamples", "40"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::size_t a = r.out.find("zeta(q)"), b = csv.out.find("zeta(q)");
  ASSERT_NE(b, std::string::npos);
  EXPECT_EQ(csv.out.substr(b), r.out.substr(a));
}

// The whole of the orders' text, byte for byte: every number is seeded and
// made by portable arithmetic, so a change of any of them is a change of
// the analysis.
TEST_F(Orders, TheOrdersTextIsExact) {
  const ChildResult r =
      run({"--series", "s.dat", "--orders", "1,2,3", "--signed", "--resamples", "20", "s.table"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t at = r.out.find("zeta(q)");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(
      r.out.substr(at),
      "zeta(q)    q = 1: 0.659797, 95% CI 0.535672 to 0.791048, H(q) 0.659797\n"
      "           q = 2: 1.285399, 95% CI 1.095632 to 1.563615, H(q) 0.642699\n"
      "           q = 3: 1.917873, 95% CI 1.634679 to 2.390061, H(q) 0.639291\n"
      "lambda2    0.014742, 95% CI -0.046592 to 0.064928 (intermittency: the curvature of zeta(q) "
      "in the log-normal model, lags 10:100)\n"
      "magnitudes lambda2 -0.006343, 95% CI -0.014845 to 0.000799 (the covariance of ln |x[j+1] - "
      "x[j]| against ln(tau + 1), tau 1:100)\n"
      "           c1 0.684032, 95% CI 0.512607 to 0.826875; c3 -0.154153, 95% CI -0.636830 to "
      "0.210289 (the slopes of the cumulants of ln |x[j+k] - x[j]| against ln k, lags 10:100)\n"
      "           integral scale T = 5 (where the covariance's log law ends; the record's length "
      "when it does not end inside it)\n"
      "mf test    p = 0.952 that the series is not multifractal, the largest of the nulls' (the "
      "magnitudes' lambda2 among surrogates): fBm at H = 0.643 p = 0.905 (20), shuffled increments "
      "p = 0.810 (20), fGn through the increments' law p = 0.952 (20); not multifractal at 5 %: "
      "the curvature is that of the linear correlations\n"
      "signed     q = 1: no sign at 5 % (p = 0.286 against symmetric surrogates): one sign at 100 "
      "of 100 lags, asymmetry 0.365440 (M_1(k) the mean increment, M_q(k) the mean of (x[j+k] - "
      "x[j] - M_1(k))^q)\n"
      "           q = 3: no sign at 5 % (p = 0.524 against symmetric surrogates): one sign at 98 "
      "of 100 lags, asymmetry 0.095080\n");
}

TEST_F(Orders, JsonHoldsTheOrdersTheIntermittencyAndTheTest) {
  const ChildResult r =
      run({"--json", "--series", "s.dat", "--orders", "1,2,3,4", "--resamples", "40", "s.table"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["orders"].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const nlohmann::json& o = j["orders"][i];
    EXPECT_EQ(o["q"].get<double>(), double(i + 1));
    EXPECT_LT(o["zeta_ci"][0].get<double>(), o["zeta"].get<double>());
    EXPECT_GT(o["zeta_ci"][1].get<double>(), o["zeta"].get<double>());
    EXPECT_DOUBLE_EQ(o["h"].get<double>(), o["zeta"].get<double>() / (i + 1));
  }
  // Each order's curve, ln S_q(k) for lags 1 to 100, is the mean power of
  // the series' differences, and the line of `zeta` and `intercept` is its
  // least-squares line.
  for (std::size_t i = 0; i < 4; ++i) {
    const nlohmann::json& o = j["orders"][i];
    const double q = double(i + 1);
    ASSERT_EQ(o["ln_s"].size(), 100u);  // lags 1 to 100, the fit's from 10
    for (int k : {1, 7, 100}) {
      double sum = 0;
      for (std::size_t t = 0; t + k < series_.size(); ++t)
        sum += std::pow(std::fabs(double(series_[t + k]) - double(series_[t])), q);
      EXPECT_NEAR(o["ln_s"][k - 1].get<double>(), std::log(sum / double(series_.size() - k)), 1e-12)
          << "q " << q << ", lag " << k;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int k = 10; k <= 100; ++k) {
      const double x = std::log(double(k)), y = o["ln_s"][k - 1].get<double>();
      sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double slope = (sxy - sx * sy / 91) / (sxx - sx * sx / 91);
    EXPECT_NEAR(slope, o["zeta"].get<double>(), 1e-10) << "q " << q;
    EXPECT_NEAR((sy - slope * sx) / 91, o["intercept"].get<double>(), 1e-10) << "q " << q;
  }
  EXPECT_TRUE(j["intermittency"]["lambda2"].is_number());
  EXPECT_EQ(j["intermittency"]["ci"].size(), 2u);
  const double p = j["multifractal"]["p_value"].get<double>();
  EXPECT_GT(p, 0.0);
  EXPECT_LE(p, 1.0);
  EXPECT_EQ(j["multifractal"]["resamples_fbm"].get<int>(), 40);
  EXPECT_EQ(j["intermittency"]["lags"], nlohmann::json::array({10, 100}));
  // Each null's p-value; the test's is the largest, the claim needs all.
  const nlohmann::json& nulls = j["multifractal"]["nulls"];
  ASSERT_EQ(nulls.size(), 3u);
  double largest = 0;
  bool rejected = true;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(nulls[i]["name"], (std::vector<std::string>{"fbm", "shuffled", "fgn-marginal"}[i]));
    EXPECT_EQ(nulls[i]["resamples"].get<int>(), 40);
    const double pi = nulls[i]["p_value"].get<double>();
    EXPECT_NEAR(pi * 41, std::round(pi * 41), 1e-9);
    largest = std::max(largest, pi);
    rejected = rejected && pi <= 0.05;
  }
  EXPECT_EQ(p, largest);
  const nlohmann::json& g = j["magnitudes"];
  EXPECT_EQ(j["multifractal"]["claimed"].get<bool>(), rejected && !g["short_memory"].get<bool>());
  EXPECT_EQ(j["multifractal"]["held"].is_null(), rejected);
  EXPECT_EQ(g["taus"], nlohmann::json::array({1, 100}));
  for (const char* key : {"ci", "c1_ci", "c3_ci"}) {
    EXPECT_EQ(g[key].size(), 2u) << key;
  }
  // T's interval comes from the walks' cascade: none when they have none.
  EXPECT_TRUE(g["integral_scale_ci"].is_null() || g["integral_scale_ci"].size() == 2u);
  EXPECT_LE(g["ci"][0].get<double>(), g["lambda2"].get<double>());
  EXPECT_GE(g["ci"][1].get<double>(), g["lambda2"].get<double>());
  // --ess, --signed and --integral-scale not given: their keys are null, and
  // the walks' integral scale is N.
  EXPECT_TRUE(j["orders"][0]["ess"].is_null());
  EXPECT_TRUE(j["orders"][0]["ess_ci"].is_null());
  EXPECT_EQ(j["intermittency"]["integral_scale"].get<double>(), 2048.0);
  EXPECT_TRUE(j["signed_orders"].is_null());

  // Without --orders the keys are there and null.
  const ChildResult plain = run({"--json", "--points", "2048", "--resamples", "20", "s.table"});
  const nlohmann::json k = nlohmann::json::parse(plain.out);
  EXPECT_TRUE(k["orders"].is_null());
  EXPECT_TRUE(k["intermittency"].is_null());
  EXPECT_TRUE(k["multifractal"].is_null());
  EXPECT_TRUE(k["magnitudes"].is_null());
  EXPECT_TRUE(k["signed_orders"].is_null());
}

// --ess, --signed and --integral-scale in the JSON: the new keys come after
// the old ones of each object, ess(3) is 1 exactly, an fBm's ess(q) is near
// q / 3, and the walks' integral scale moves the intervals, not the
// exponents.
TEST_F(Orders, JsonHoldsEssSignedOrdersAndTheIntegralScale) {
  const std::vector<std::string> base = {"--json",  "--series",    "s.dat", "--orders",
                                         "1,2,3,4", "--resamples", "20"};
  std::vector<std::string> args = base;
  args.insert(args.end(), {"--ess", "--signed", "--integral-scale", "300", "s.table"});
  const ChildResult r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
  const auto keys = [](const nlohmann::ordered_json& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it)
      out.push_back(it.key());
    return out;
  };
  // signed_orders right after warnings, where it was the last key; the
  // keys added since follow it.
  const std::vector<std::string> all = keys(j);
  const auto at = std::find(all.begin(), all.end(), "signed_orders");
  ASSERT_NE(at, all.end());
  EXPECT_EQ(*(at - 1), "warnings");
  EXPECT_EQ(*(at + 1), "profile");
  ASSERT_EQ(j["orders"].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const nlohmann::ordered_json& o = j["orders"][i];
    const double q = i + 1.0, ess = o["ess"].get<double>();
    EXPECT_EQ(keys(o),
              (std::vector<std::string>{"q", "zeta", "zeta_ci", "h", "moment_may_be_infinite",
                                        "fitted", "ess", "ess_ci", "intercept", "ln_s"}));
    EXPECT_LE(o["ess_ci"][0].get<double>(), ess) << q;
    EXPECT_GE(o["ess_ci"][1].get<double>(), ess) << q;
    EXPECT_NEAR(ess, q / 3, 0.1) << q;
    if (q == 3) {
      EXPECT_EQ(ess, 1.0);
      EXPECT_EQ(o["ess_ci"], nlohmann::ordered_json::array({1.0, 1.0}));
    }
  }
  EXPECT_EQ(keys(j["intermittency"]),
            (std::vector<std::string>{"lambda2", "ci", "log_normal_h", "lags", "integral_scale"}));
  EXPECT_EQ(j["intermittency"]["integral_scale"].get<double>(), 300.0);
  // The odd orders 1 and 3, each summarised over the 100 lags.
  ASSERT_EQ(j["signed_orders"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const nlohmann::ordered_json& s = j["signed_orders"][i];
    EXPECT_EQ(keys(s), (std::vector<std::string>{"q", "sign", "zeta", "share", "asymmetry", "lags",
                                                 "p_value"}));
    EXPECT_EQ(s["q"].get<double>(), 2.0 * i + 1);
    // A sign only where random signs give less asymmetry in 95 % of
    // surrogates; 0 (and no exponent) otherwise.
    const double p = s["p_value"].get<double>();
    EXPECT_NEAR(p * 21, std::round(p * 21), 1e-9);
    EXPECT_EQ(s["sign"].get<int>() == 0, p > 0.05);
    EXPECT_GE(s["share"].get<double>(), 0.5);
    if (s["sign"].get<int>() == 0) {
      EXPECT_TRUE(s["zeta"].is_null());
    }
    EXPECT_LE(std::fabs(s["asymmetry"].get<double>()), 1.0);
    EXPECT_EQ(s["lags"].get<int>(), 100);
  }

  // The default integral scale (N): the same exponents, other intervals.
  args = base;
  args.insert(args.end(), {"--ess", "s.table"});
  const ChildResult d = run(args);
  ASSERT_EQ(d.status, 0) << d.err;
  const nlohmann::ordered_json k = nlohmann::ordered_json::parse(d.out);
  EXPECT_EQ(k["intermittency"]["integral_scale"].get<double>(), 2048.0);
  EXPECT_EQ(k["orders"][1]["zeta"], j["orders"][1]["zeta"]);
  EXPECT_EQ(k["orders"][1]["ess"], j["orders"][1]["ess"]);
  // The walks are at the magnitudes' lambda2: at 0 they are fBm, which
  // has no integral scale.
  if (k["magnitudes"]["lambda2"].get<double>() > 0) {
    EXPECT_NE(k["orders"][1]["zeta_ci"], j["orders"][1]["zeta_ci"]);
  }
  EXPECT_TRUE(k["signed_orders"].is_null());
}

// The text of --ess, --signed and --integral-scale on hand-made columns. A
// falling line x = -t: ess(q) = q / 3, its drift M_1(k) = -k (no more than
// the symmetric fGn of its H, near 1, drifts: no sign), and about that
// drift nothing is left (M_3 = 0), so its signed lines are known. A
// saw with a drift (steps -2.75, 1.25, 1.25, 1.25, exact in binary): about
// each lag's mean increment its third moment is negative at lags 1, 5, 9,
// ..., positive at 3, 7, ... and 0 at the even lags (two values, as often
// each); the sign changes, with as many lags of each sign, so the
// asymmetry, worked here from the values, decides which is reported.
TEST_F(Orders, TextGivesEssTheScaleAndTheSignedOrders) {
  std::string csv = "line,saw\n";
  std::vector<double> saw;
  double value = 0.0;
  for (int t = 0; t < 2048; ++t) {
    if (t > 0) value += t % 4 == 1 ? -2.75 : 1.25;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    saw.push_back(std::strtof(text, nullptr));
    csv += std::to_string(-t) + "," + text + "\n";
  }
  dir_.write("h.csv", csv);
  const ChildResult r = run({"--csv", "h.csv", "--column", "line", "--orders", "1,2,3", "--ess",
                             "--signed", "--integral-scale", "300", "--resamples", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.out,
      std::regex("\nzeta\\(q\\)    q = 1: 1.000000, [^\n]*\n"
                 "           q = 2: 2.000000, [^\n]*\n"
                 "           q = 3: 3.000000, [^\n]*\n"
                 "ess\\(q\\)     q = 1: 0.333333, 95% CI 0.[0-9]+ to 0.[0-9]+ \\(extended "
                 "self-similarity: the slope of ln S_q\\(k\\) against ln S_3\\(k\\)\\)\n"
                 "           q = 2: 0.666667, 95% CI 0.[0-9]+ to 0.[0-9]+\n"
                 "           q = 3: 1.000000, 95% CI 1.000000 to 1.000000\n"
                 "scale      the intervals' multifractal random walks have integral scale T = "
                 "300 \\(default: N = 2048\\)\nlambda2 ")))
      << r.out;
  const std::string signedLines =
      "\nsigned     q = 1: no sign at 5 % (p = 0.190 against symmetric surrogates): one sign at "
      "100 of 100 lags, asymmetry -1.000000 (M_1(k) the mean increment, M_q(k) the mean of "
      "(x[j+k] - x[j] - M_1(k))^q)\n"
      "           q = 3: zero at all 100 lags, no exponent, asymmetry 0.000000\nwarning ";
  EXPECT_NE(r.out.find(signedLines), std::string::npos) << r.out;

  int positive = 0, negative = 0;
  double ratios = 0.0;
  for (int k = 1; k <= 100; ++k) {
    const std::size_t pairs = saw.size() - k;
    double mean = 0.0, m = 0.0, a = 0.0;
    for (std::size_t i = 0; i < pairs; ++i)
      mean += saw[i + k] - saw[i];
    mean /= static_cast<double>(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
      const double c = saw[i + k] - saw[i] - mean;
      m += c * c * c;
      a += std::fabs(c * c * c);
    }
    positive += m > 0;
    negative += m < 0;
    ratios += a > 0 ? m / a : 0.0;
  }
  ASSERT_EQ(positive, 25);
  ASSERT_EQ(negative, 25);
  char expected[200];
  std::snprintf(
      expected, sizeof expected,
      "\nsigned     q = 3: no sign at 5 %% (p = 1.000 against symmetric surrogates): one sign "
      "at %d of 100 lags, asymmetry ",
      positive);
  const ChildResult changes = run(
      {"--csv", "h.csv", "--column", "saw", "--orders", "3,2", "--signed", "--resamples", "20"});
  ASSERT_EQ(changes.status, 0) << changes.err;
  const std::size_t at = changes.out.find(expected);
  ASSERT_NE(at, std::string::npos) << expected << changes.out;
  const std::string rest = changes.out.substr(at + std::strlen(expected));
  // About 0: every random-sign surrogate's asymmetry is at least as large.
  EXPECT_NEAR(std::stod(rest), ratios / 100, 2e-6) << rest;
  // The line's own words, then (after the warnings a sawtooth draws: its
  // increments' sizes repeat, which the volatility check sees) the note.
  const std::string words =
      " (M_1(k) the mean increment, M_q(k) the mean of (x[j+k] - x[j] - M_1(k))^q)\n";
  EXPECT_EQ(rest.substr(rest.find(' '), words.size()), words);
  const std::string note =
      "note       line 1 of h.csv was taken as the column names (a field of it is not a "
      "number); give --header no if it is a row of data\n";
  ASSERT_GE(rest.size(), note.size());
  EXPECT_EQ(rest.substr(rest.size() - note.size()), note);
  // Without --integral-scale the walks' scale is N and no line says so.
  EXPECT_EQ(changes.out.find("\nscale "), std::string::npos) << changes.out;
}

// Missing values in a CSV column (empty fields, NA, NaN) are gaps: every pair
// that touches one is left out. The exponents are those of the mean powers
// over the pairs that remain, computed here by hand, and the table's line
// is the second order's.
TEST_F(Orders, GapsInACsvColumnLeaveOutThePairsThatTouchThem) {
  const std::vector<double> path = test::fractionalBrownianMotion(2048, 0.6, 5);
  std::string csv = "t,value\n";
  std::vector<double> x(path.size());
  int missing = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Gaps at the start, at the end, side by side and spread out.
    const bool gap =
        i == 0 || i == 1 || i + 1 == path.size() || (i >= 700 && i < 705) || i % 97 == 13;
    char line[64];
    std::snprintf(line, sizeof line, "%.9g", path[i]);
    const char* forms[] = {"", "NA", "nan", "NaN"};
    csv += std::to_string(i) + "," + (gap ? forms[i % 4] : line) + "\n";
    x[i] = gap ? NAN : static_cast<double>(std::strtof(line, nullptr));
    missing += gap;
  }
  dir_.write("gaps.csv", csv);
  const ChildResult r = run({"--json", "--csv", "gaps.csv", "--column", "value", "--orders",
                             "0.5,1,2,3", "--resamples", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["csv_gaps"].get<int>(), missing);
  EXPECT_EQ(j["lags"], nlohmann::json::array({1, 100}));
  // By hand: the mean of |x[j+k] - x[j]|^q over the pairs with both values.
  std::vector<double> lnK;
  for (int k = 1; k <= 100; ++k)
    lnK.push_back(std::log(double(k)));
  // The orders' fit is of lags 10 to 100, the table's of 1 to 100.
  const auto slopeFrom = [&lnK](const std::vector<double>& lnS, int first) {
    const int count = 101 - first;
    double mx = 0, my = 0;
    for (int k = first - 1; k < 100; ++k) {
      mx += lnK[k] / count;
      my += lnS[k] / count;
    }
    double sxy = 0, sxx = 0;
    for (int k = first - 1; k < 100; ++k) {
      sxy += (lnK[k] - mx) * (lnS[k] - my);
      sxx += (lnK[k] - mx) * (lnK[k] - mx);
    }
    return sxy / sxx;
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const double q = j["orders"][i]["q"].get<double>();
    std::vector<double> lnS;
    for (int k = 1; k <= 100; ++k) {
      double sum = 0.0;
      long pairs = 0;
      for (std::size_t a = 0; a + k < x.size(); ++a) {
        if (std::isnan(x[a]) || std::isnan(x[a + k])) continue;
        sum += std::pow(std::fabs(x[a + k] - x[a]), q);
        ++pairs;
      }
      lnS.push_back(std::log(sum / pairs));
    }
    EXPECT_NEAR(j["orders"][i]["zeta"].get<double>(), slopeFrom(lnS, 10), 1e-9) << "q " << q;
    if (q == 2) {
      EXPECT_NEAR(j["slope"].get<double>(), slopeFrom(lnS, 1), 1e-5);
    }
  }
  // No interval from simulations that know no gaps; the orders have theirs.
  EXPECT_TRUE(j["slope_ci"].is_null());
  EXPECT_TRUE(j["orders"][1]["zeta_ci"].is_array());

  // Without --orders a gap is refused, as before.
  const ChildResult plain = run({"--csv", "gaps.csv", "--column", "value"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.err, "lagfit: --csv gaps.csv: line 2, column 2 (value): the field is empty\n");

  // The range search simulates series without gaps: it says so, where it
  // once said it needed the series length, which the column gives.
  const ChildResult search =
      run({"--csv", "gaps.csv", "--column", "value", "--orders", "1,2", "--lags", "auto"});
  EXPECT_EQ(search.status, 2);
  EXPECT_EQ(search.err,
            "lagfit: gaps.csv, column value: --lags auto: the search ranks the curve "
            "among simulated series, which have no gaps, and the column has " +
                std::to_string(missing) +
                " gaps (empty fields, NA or NaN): the search does not take gaps "
                "yet; give --lags FIRST:LAST\n");
}

TEST_F(Orders, RefusalsNameTheOptionAndTheValue) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--orders", "1,2", "s.table"},
       "lagfit: --orders 1,2: the structure functions of every order are formed from the "
       "series; give --series FILE or --csv FILE too\n"},
      {{"--series", "s.dat", "--orders", "1,9", "s.table"},
       "lagfit: --orders 1,9: \"9\" is not an order; give numbers from 0.01 to 8 "
       "separated by commas (e.g. --orders 1,2,3,4)\n"},
      {{"--series", "s.dat", "--orders", "0,1", "s.table"},
       "lagfit: --orders 0,1: \"0\" is not an order; give numbers from 0.01 to 8 "
       "separated by commas (e.g. --orders 1,2,3,4)\n"},
      {{"--series", "s.dat", "--orders", "2,1,2", "s.table"},
       "lagfit: --orders 2,1,2: 2 is given twice; give each order once (e.g. --orders "
       "1,2,3,4)\n"},
      // Below the least order the moment carries no scaling information, and
      // orders closer than it leave the intermittency's fit singular: these
      // once reached the user as the log-normal fit's own error, or as an
      // intermittency of 3.8e17.
      {{"--series", "s.dat", "--orders", "1e-8,8", "s.table"},
       "lagfit: --orders 1e-8,8: 1e-8 is below the least order 0.01: the moment of so small "
       "an order is 1 + q E ln|x[j+k] - x[j]| to the precision of the sums, and its exponent "
       "carries no scaling information; give orders from 0.01 to 8 (e.g. --orders 1,2,3,4)\n"},
      {{"--series", "s.dat", "--orders", "1e-10,2e-10", "s.table"},
       "lagfit: --orders 1e-10,2e-10: 1e-10 is below the least order 0.01: the moment of so "
       "small an order is 1 + q E ln|x[j+k] - x[j]| to the precision of the sums, and its "
       "exponent carries no scaling information; give orders from 0.01 to 8 (e.g. --orders "
       "1,2,3,4)\n"},
      {{"--series", "s.dat", "--orders", "2,1,1.000001", "s.table"},
       "lagfit: --orders 2,1,1.000001: 1 and 1.000001 are closer than 0.01: the intermittency "
       "is the curvature of zeta(q), which orders so close cannot measure; give orders at "
       "least 0.01 apart (e.g. --orders 1,2,3,4)\n"},
      {{"--series", "s.dat", "--orders", "1,,2", "s.table"},
       "lagfit: --orders 1,,2: \"\" is not an order; give numbers from 0.01 to 8 "
       "separated by commas (e.g. --orders 1,2,3,4)\n"},
      // The options of --orders: without it, and without the orders they work on.
      {{"--series", "s.dat", "--ess", "s.table"},
       "lagfit: --ess: extended self-similarity compares the structure functions of the "
       "orders; give --orders LIST too\n"},
      {{"--series", "s.dat", "--signed", "s.table"},
       "lagfit: --signed: signed means are formed for the orders asked for; give --orders LIST "
       "too\n"},
      {{"--series", "s.dat", "--integral-scale", "500", "s.table"},
       "lagfit: --integral-scale 500: the integral scale is of the walks behind the orders' "
       "intervals; give --orders LIST too\n"},
      {{"--series", "s.dat", "--orders", "1,2,4", "--ess", "s.table"},
       "lagfit: --ess: extended self-similarity takes each order against the third, and "
       "--orders 1,2,4 lists no 3; give 3 among them (e.g. --orders 1,2,3,4 --ess)\n"},
      {{"--series", "s.dat", "--orders", "2,4,3.5", "--signed", "s.table"},
       "lagfit: --signed: signed means are of odd whole orders (1, 3, 5, 7), and --orders "
       "2,4,3.5 lists none; give one among them (e.g. --orders 1,2,3,4 --signed)\n"},
      {{"--series", "s.dat", "--orders", "1,2", "--integral-scale", "0", "s.table"},
       "lagfit: --integral-scale 0: give a whole number from 1 to 1000000000 (e.g. "
       "--integral-scale 500)\n"},
      {{"--series", "s.dat", "--orders", "1,2", "--integral-scale", "2.5e3", "s.table"},
       "lagfit: --integral-scale 2.5e3: give a whole number from 1 to 1000000000 (e.g. "
       "--integral-scale 500)\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[c.args.size() - 2];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace lagsf::lagfit
