// lagfit as a user runs it: exact bytes of its output, its refusals and
// their exit status, the JSON shape, the bootstrap through the series file,
// and the plot files.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "statistics/options.h"
#include "tests/support/fbm.h"
#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildResult;

class LagfitProgram : public test::LagfitFolder {
 protected:
  void SetUp() override {
    // ln S(k) = 2 ln k + 1 for lags 1..6, lag 5 overflowed.
    std::vector<double> ln = test::plantedLine(6, 2, 1);
    ln[4] = INFINITY;
    dir_.write("t.table", test::tableFromLnSums(ln));
    // A table of 300 lags: slope 1.2 with a wiggle.
    dir_.write("w.table", test::tableFromLnSums(test::wiggledLine()));
  }
};

TEST_F(LagfitProgram, PlainTextReport) {
  const ChildResult r = run({"t.table"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "table      t.table\n"
            "lags       1:6, 5 lags fitted (the default range)\n"
            "left out   lag 5: infinite sum\n"
            "fitted     ln S(k) against ln k, unweighted least squares\n"
            "slope      2.000000\n"
            "95% CI     none without the series length: give --points N or --series FILE\n"
            "R\xC2\xB2         1.000000\n"
            "H          1.000000\n"
            "warning    the slope 2.000 is above 1.9: the series is smooth or trending at these "
            "lags, past what fractional Brownian motion gives (slope below 2); H is not "
            "meaningful\n"
            "note       without --points N the sums' N - k terms bend the line; see --help "
            "--points\n");
}

// With N and lagfit's own range, the slope is the GLS estimate on the mean
// squares of the first lags and the interval is found by test inversion,
// each said with its model; the least-squares slope of the range stays as the
// line drawn. With a range asked for, the slope is least squares over it and
// the interval the parametric bootstrap's. The same seed gives these bytes
// on every machine.
TEST_F(LagfitProgram, DefaultEstimateAndIntervalAndThoseOfARangeAskedFor) {
  writeSeriesAndTable(test::fractionalBrownianMotion(1024, 0.5, 3), "s.dat", "s.table");
  const ChildResult r = run({"--points", "1024", "s.table"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.out,
      "table      s.table\n"
      "lags       1:51, 51 lags fitted (the default range)\n"
      "fitted     ln(S(k) / (N - k)) against ln k, N = 1024, unweighted least squares\n"
      "slope      1.002088, standard error 0.039279 (generalized least squares on the mean "
      "squares of lags 1:20)\n"
      "95% CI     0.927851 to 1.090230 (test inversion, 200 resamples at each of 3 "
      "exponents, seed 1)\n"
      "           model: fractional Brownian motion, H in (0, 1), N = 1024\n"
      "ols slope  0.954071 (least squares over lags 1:51, dashed in the plot; R\xC2\xB2 is its)\n"
      "R\xC2\xB2         0.995948\n"
      "H          0.501044, 95% CI 0.463926 to 0.545115\n");
  // The series gives the same N, so the same result.
  const ChildResult s = run({"--series", "s.dat", "s.table"});
  EXPECT_EQ(s.out, r.out);

  const ChildResult range = run({"--points", "1024", "--lags", "1:51", "s.table"});
  EXPECT_EQ(range.err, "");
  EXPECT_EQ(range.out,
            "table      s.table\n"
            "lags       1:51, 51 lags fitted\n"
            "fitted     ln(S(k) / (N - k)) against ln k, N = 1024, unweighted least squares\n"
            "slope      0.954071, standard error 0.075864 (parametric bootstrap)\n"
            "95% CI     0.814784 to 1.103599 (test inversion, 200 resamples at each of 3 "
            "exponents, seed 1)\n"
            "           model: fractional Brownian motion, H in (0, 1), N = 1024\n"
            "R\xC2\xB2         0.995948\n"
            "H          0.477035, 95% CI 0.407392 to 0.551799\n");

  // Near H = 1 the range's interval is judged at each H by its own law, up
  // to the model's edge, and stays inside it.
  writeSeriesAndTable(test::fractionalBrownianMotion(1024, 0.97, 3), "p.dat", "p.table");
  const ChildResult steep = run({"--json", "--points", "1024", "--lags", "1:51", "p.table"});
  ASSERT_EQ(steep.status, 0) << steep.err;
  const nlohmann::json j = nlohmann::json::parse(steep.out);
  EXPECT_EQ(j["interval"], "test-inversion");
  EXPECT_EQ(j["estimator"], "ols");
  EXPECT_EQ(j["slope"], j["ols_slope"]);
  EXPECT_TRUE(j["gls"].is_null());
  EXPECT_EQ(j["inversion"]["method"], "simulation");
  EXPECT_LE(j["hurst_ci"][1].get<double>(), 1.0);
  EXPECT_EQ(j["inversion"]["exponents"].back(), 0.995) << steep.out;
  EXPECT_EQ(j["slope_ci"][0].get<double>(), 2 * j["hurst_ci"][0].get<double>());
}

// Options apply to each table given, while the lags left out are decided per table: in 2:6 the
// first keeps four lags and the second, whose lag 5 is finite, keeps five.
TEST_F(LagfitProgram, SeveralTablesWithRangeWeightsAndSeriesLength) {
  const ChildResult r =
      run({"--lags", "2:6", "--points", "5000", "--weights", "log", "t.table", "w.table"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Each table gets its own block; the series length removes the note.
  const std::string first =
      "table      t.table\n"
      "lags       2:6, 4 lags fitted\n"
      "left out   lag 5: infinite sum\n"
      "fitted     ln(S(k) / (N - k)) against ln k, N = 5000, least squares weighted by share "
      "of ln k\n";
  // Stops here when the output is too short to hold the first block, since the comparisons after
  // it would add nothing.
  ASSERT_GE(r.out.size(), first.size());
  EXPECT_EQ(r.out.substr(0, first.size()), first);
  // The two newlines before the second block pin the blank line between the tables.
  EXPECT_NE(r.out.find("\n\ntable      w.table\nlags       2:6, 5 lags fitted\n"),
            std::string::npos)
      << r.out;
  // Searches the whole output, so neither block may carry the note about a missing series length.
  EXPECT_EQ(r.out.find("note"), std::string::npos);
}

// A table name is written into the JSON as it was given when it is UTF-8,
// and with U+FFFD for each byte that is not (a name in another encoding), so
// that the output always parses; quotes and control characters are escaped.
TEST_F(LagfitProgram, JsonNamesThatAreNotUtf8StillParse) {
  // The same valid table is stored under each odd name, so the name is the one thing that varies
  // between the cases.
  const std::string table = dir_.read("t.table");
  struct Case {
    std::string name;
    std::string json;
  };
  // The number of replacements follows the UTF-8 decoding and not simply the byte count. FF can
  // never start a character and gives one U+FFFD. In ED A0 80 the second byte is not allowed after
  // ED, so the three bytes are replaced one by one. E2 82 is a valid beginning that lacks its last
  // byte, and the pair gives a single U+FFFD.
  const Case cases[] = {
      {"t\xff.table", "t\xef\xbf\xbd.table"},                                // U+FFFD in its place
      {"\xc3\xbc.table", "\xc3\xbc.table"},                                  // ü: kept
      {"\xed\xa0\x80.table", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.table"},  // a surrogate's bytes
      {"\xe2\x82.table", "\xef\xbf\xbd.table"},                              // a sequence cut short
      {"a\"b\tc.table", "a\\\"b\\tc.table"},
  };
  for (const Case& c : cases) {
    // The name reaches the file system and the command line as raw bytes, so the test needs a
    // platform that accepts such file names.
    dir_.write(c.name, table);
    const ChildResult r = run({"--json", c.name});
    EXPECT_EQ(r.status, 0) << r.err;
    // The parser also rejects malformed UTF-8 inside strings, which makes this a check of the
    // replaced bytes as well as of the syntax.
    EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    // Including the key that follows shows that the name's closing quote is where it should be.
    const std::string head = "{\"table\":\"" + c.json + "\",\"lags\":";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
  }
}

// Every key in order, the number of objects, and the consistency of H.
TEST_F(LagfitProgram, JsonShape) {
  const ChildResult one = run({"--json", "--lags", "10:300", "w.table"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, "");
  ASSERT_FALSE(one.out.empty());
  EXPECT_EQ(one.out.front(), '{');
  EXPECT_EQ(one.out.substr(one.out.size() - 2), "}\n");
  std::vector<std::string> keys;
  const std::regex key("\"([a-z_0-9]+)\":");
  for (auto it = std::sregex_iterator(one.out.begin(), one.out.end(), key);
       it != std::sregex_iterator(); ++it) {
    keys.push_back((*it)[1]);
  }
  // The keys scripts rely on come first and in their old order; new keys are
  // only added after them.
  EXPECT_EQ(keys, (std::vector<std::string>{"table",
                                            "lags",
                                            "n_lags",
                                            "left_out",
                                            "points",
                                            "weights",
                                            "slope",
                                            "slope_se",
                                            "slope_ci",
                                            "r2",
                                            "hurst",
                                            "hurst_ci",
                                            "interval",
                                            "ols_se",
                                            "ols_ci",
                                            "t_quantile",
                                            "interval_model",
                                            "default_lags",
                                            "bend",
                                            "lower_slope",
                                            "upper_slope",
                                            "value",
                                            "z",
                                            "threshold",
                                            "local_slopes",
                                            "curve",
                                            "curve_slopes",
                                            "line_check",
                                            "scaling_range",
                                            "crossover",
                                            "scaling_search",
                                            "estimator",
                                            "ols_slope",
                                            "ols_intercept",
                                            "gls",
                                            "inversion",
                                            "hurst_ci_clipped",
                                            "csv_header",
                                            "csv_gaps",
                                            "tails",
                                            "orders",
                                            "intermittency",
                                            "multifractal",
                                            "magnitudes",
                                            "warnings",
                                            "signed_orders",
                                            "profile",
                                            "noise",
                                            "measurement_noise",
                                            "volatility",
                                            "cycle",
                                            "spikes",
                                            "interval_withheld"}));
  EXPECT_NE(one.out.find("{\"table\":\"w.table\",\"lags\":[10,300],\"n_lags\":291,"
                         "\"left_out\":[],\"points\":null,\"weights\":\"none\",\"slope\":1.2"),
            std::string::npos)
      << one.out;
  // Without N there is no interval: the least-squares one is only a
  // diagnostic (ols_ci), never the interval.
  EXPECT_NE(one.out.find("\"slope_se\":null,\"slope_ci\":null"), std::string::npos);
  EXPECT_NE(one.out.find("\"interval\":\"none\""), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(one.out, m, std::regex("\"slope\":([-0-9.e]+)")));
  const double slope = std::stod(m[1]);
  ASSERT_TRUE(std::regex_search(one.out, m, std::regex("\"hurst\":([-0-9.e]+)")));
  EXPECT_EQ(std::stod(m[1]), slope / 2);

  const ChildResult two = run({"--json", "t.table", "w.table"});
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(two.out.substr(0, 13), "[\n  {\"table\":");
  EXPECT_NE(two.out.find("},\n  {\"table\":\"w.table\""), std::string::npos) << two.out;
  EXPECT_EQ(two.out.substr(two.out.size() - 4), "}\n]\n");
  EXPECT_NE(two.out.find("\"left_out\":[5]"), std::string::npos);
}

// A long series draws no series: at a low exponent the interval is the
// inversion under the estimate's normal law and the line check's curves are
// Gaussian mean squares; an interval reaching above H = 5/8 draws its
// replicates' lag sums from their law. One point fewer is simulated as
// before; the curves still see a cycle.
TEST_F(LagfitProgram, LongSeriesDrawNoSeries) {
  struct Case {
    const char* what;
    int points;
    double persistence;  // of the steps: e = persistence e + u
    double cycle;        // amplitude of a sine of period 60 added
    const char* inversion;
    const char* curves;
    int resamples;
    bool lineWarns;  // 20 resamples cannot reach the check's level: it never warns then
  };
  const std::vector<Case> cases = {
      {"a random walk of 100,000 points", 100000, 0.0, 0.0, "normal-theory", "normal-theory", 100,
       false},
      {"the same walk one point shorter", 99999, 0.0, 0.0, "simulation", "simulation", 20, false},
      // Its curve flattens beyond the first lags, but its estimate (lags 1 to
      // 20) lies above 5/8: the interval's and the line check's lag sums are
      // drawn from their law.
      {"persistent steps, H above 5/8 over the first lags", 100000, 0.7, 0.0, "sums-law",
       "sums-law", 20, false},
      {"a walk with a cycle", 100000, 0.0, 4.0, "normal-theory", "normal-theory", 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string csv;
    unsigned state = 7;
    double step = 0, level = 0;
    char line[64];
    for (int i = 0; i < c.points; ++i) {
      state = state * 1103515245u + 12345u;
      step = c.persistence * step + (static_cast<double>((state >> 16) % 81) - 40) / 8;
      level += step;
      std::snprintf(line, sizeof line, "%.3f\n",
                    level + c.cycle * std::sin(6.283185307179586 * i / 60));
      csv += line;
    }
    dir_.write("long.csv", csv);
    const ChildResult r = run({"--json", "--csv", "long.csv", "--column", "1", "--resamples",
                               std::to_string(c.resamples)});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["inversion"]["method"], c.inversion);
    EXPECT_EQ(j["parametric"]["method"], c.curves);
    EXPECT_EQ(j["inversion"]["simulated"] == 0, std::string(c.inversion) == "normal-theory");
    ASSERT_TRUE(j["line_check"].is_object());
    EXPECT_EQ(j["line_check"]["warns"], c.lineWarns) << j["line_check"]["p_value"];
    EXPECT_EQ(j["line_check"]["resamples"], c.resamples);
    const double low = j["hurst_ci"][0], high = j["hurst_ci"][1], hurst = j["hurst"];
    EXPECT_LT(low, hurst);
    EXPECT_LT(hurst, high);
    if (std::string(c.inversion) == "normal-theory") {
      EXPECT_LE(high, 0.625);
    }
  }
  // The text names the method, and the warning the curves: the cycle again.
  const ChildResult text = run({"--csv", "long.csv", "--column", "1", "--resamples", "100"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(" (test inversion under the estimate's normal law, which holds at this "
                          "N and H; no series simulated)\n           model: fractional Brownian "
                          "motion, H in (0, 1), N = 100000\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("against 100 straight curves of fBm's normal limit at this N and these "
                          "lags;"),
            std::string::npos)
      << text.out;
}

TEST_F(LagfitProgram, RefusesBadValuesNamingTheOptionAndTheValue) {
  dir_.write("notes.txt", "some notes\n");
  dir_.write("s.dat", "1\n2\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string hint = "\nRun 'lagfit --help' for the options.\n";
  const Case cases[] = {
      {{"notes.txt"},
       "lagfit: notes.txt: not a log-log table written by lagsf: line 1 has 10 characters, a "
       "table line has 30\n"},
      {{"missing.table"},
       "lagfit: missing.table: cannot open the table (No such file or directory)\n"},
      {{"t.table", "notes.txt"},
       "lagfit: notes.txt: not a log-log table written by lagsf: line 1 has 10 characters, a "
       "table line has 30\n"},
      {{}, "lagfit: give at least one table file (e.g. lagfit run.table)" + hint},
      {{"--lags", "300:10", "t.table"},
       "lagfit: --lags 300:10: the range must hold at least 3 lags, first below last (e.g. "
       "--lags 10:300)\n"},
      {{"--lags", "ten", "t.table"},
       "lagfit: --lags ten: give the first and the last lag as FIRST:LAST, or auto (e.g. --lags "
       "10:300)\n"},
      {{"--lags", "auto", "t.table"},
       "lagfit: --lags auto: the scaling range is found by the line check, which needs the "
       "series length; give --points N or --series FILE too\n"},
      {{"--lags", "auto", "--points", "5000", "t.table"},
       "lagfit: t.table: --lags auto searches lags 1 to 6 (N/20, at most the table's last lag), "
       "too few to find a range in (at least 10, so N of 200 or more); give --lags FIRST:LAST\n"},
      {{"--lags", "auto", "--points", "5000", "--resamples", "10", "t.table"},
       "lagfit: --lags auto: the line check ranks the curve among the resamples' curves and "
       "needs at least 19 of them; give --resamples 19 or more (--resamples 10 given)\n"},
      {{"--lags", "0:10", "t.table"},
       "lagfit: --lags 0:10: lags run from 1 to 1000 (e.g. --lags 10:300)\n"},
      {{"--lags", "2:50", "t.table"}, "lagfit: --lags 2:50: t.table ends at lag 6\n"},
      {{"--lags", "4:6", "t.table"},
       "lagfit: t.table: lags 4:6 leave 2 lags with a finite sum; a fit with an error estimate "
       "needs at least 3\n"},
      {{"--points", "many", "t.table"},
       "lagfit: --points many: give a whole number from 2 to 2147483647 (e.g. --points 5000)\n"},
      {{"--points", "6", "t.table"},
       "lagfit: --points 6: t.table has a sum for lag 6, so its series has more points than "
       "that\n"},
      {{"--weights", "cube", "t.table"},
       "lagfit: --weights cube: give none or log (e.g. --weights log)\n"},
      {{"--plot", "fit.gif", "t.table"},
       "lagfit: --plot fit.gif: the file name must end in .svg, .png or .pdf (e.g. --plot "
       "fit.png)\n"},
      {{"--plot", "fit.svg", "--ref", "2/0", "t.table"},
       "lagfit: --ref 2/0: \"2/0\" is not a slope; give numbers or fractions P/Q separated by "
       "commas (e.g. --ref 2/3,1)\n"},
      {{"--ref", "1", "t.table"},
       "lagfit: --ref 1: reference slopes are drawn in the plot; give --plot FILE too\n"},
      {{"--seed", "7", "t.table"},
       "lagfit: --seed 7: the bootstrap needs the series length; give --points N or --series "
       "FILE too\n"},
      {{"--interval", "block", "--points", "5000", "t.table"},
       "lagfit: --interval block: the block bootstrap resamples the series; give --series FILE "
       "too\n"},
      {{"--interval", "parametric", "t.table"},
       "lagfit: --interval parametric: the parametric bootstrap needs the series length; give "
       "--points N or --series FILE too\n"},
      {{"--header", "no", "t.table"},
       "lagfit: --header no: a header is the first line of a CSV file; give --csv FILE too\n"},
      {{"--header", "maybe", "t.table"},
       "lagfit: --header maybe: give yes, no or auto (e.g. --header no)\n"},
      {{"--interval", "jackknife", "t.table"},
       "lagfit: --interval jackknife: give parametric or block (e.g. --interval block)\n"},
      {{"--series", "s.dat", "--block", "5", "t.table"},
       "lagfit: --block 5: a block length is for the block bootstrap; give --interval block "
       "--series FILE too\n"},
      {{"-", "-"}, "lagfit: -: standard input can be read as one table only\n"},
      {{"--series", "s.dat", "--resamples", "5", "t.table"},
       "lagfit: --resamples 5: give a whole number from 10 to 100000 (e.g. --resamples 1000)\n"},
      {{"--series", "s.dat", "--seed", "-1", "t.table"},
       "lagfit: --seed -1: give a whole number from 0 to 9223372036854775807 (e.g. --seed 7)\n"},
      {{"--series", "s.dat", "t.table", "w.table"},
       "lagfit: --series s.dat: give exactly one table with a series (2 given)\n"},
      {{"--series", "s.dat", "t.table"},
       "lagfit: --series s.dat: it holds 2 values, but t.table has a sum for lag 6\n"},
      // No limit on the name's length: a long one is looked for whole.
      {{"--series", "d/" + std::string(65, 'a'), "t.table"},
       "lagfit: --series d/" + std::string(65, 'a') +
           ": file not found (lagsf report 29: No such file or directory)\n"},
      {{"--frobnicate", "t.table"}, "lagfit: --frobnicate: no such option" + hint},
  };
  for (const Case& c : cases) {
    const ChildResult r = run(c.args);
    std::string shown;
    for (const std::string& a : c.args)
      shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, c.err) << shown;
  }
}

// --help fits a screen: the usage and one line an option, at most 80
// columns, with where the whole texts are; --help-all gives every whole
// text with its example, and --help OPTION one of them.
TEST_F(LagfitProgram, HelpFitsAScreenAndPointsAtTheWholeTexts) {
  const ChildResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  std::istringstream text(r.out);
  for (std::string line; std::getline(text, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    lines.push_back(line);
  }
  EXPECT_LE(lines.size(), 60u);
  for (const stats::OptionRule& o : stats::optionTable()) {
    const std::string head = std::string("  ") + o.flag + (*o.value ? " " : "") + o.value + " ";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(head, 0) == 0; }),
              1)
        << o.flag;
  }
  for (const char* pointer : {"lagfit --help OPTION", "lagfit --help-all", "man lagfit"})
    EXPECT_NE(r.out.find(pointer), std::string::npos) << pointer;
  EXPECT_EQ(run({"t.table", "-h"}).out, r.out);
  EXPECT_EQ(run({"-h", "t.table"}).out, r.out);

  const ChildResult all = run({"--help-all"});
  EXPECT_EQ(all.status, 0);
  for (const stats::OptionRule& o : stats::optionTable())
    EXPECT_NE(all.out.find(std::string(24, ' ') + o.example + "\n"), std::string::npos) << o.flag;
  EXPECT_NE(all.out.find("with its line and lagsf's report number"), std::string::npos);

  // One option's text is its block of --help-all, by either name.
  const ChildResult lags = run({"--help", "--lags"});
  EXPECT_EQ(lags.status, 0);
  EXPECT_EQ(lags.out.rfind("  --lags FIRST:LAST|auto\n", 0), 0u) << lags.out;
  EXPECT_NE(all.out.find(lags.out), std::string::npos);
  EXPECT_EQ(run({"-h", "lags"}).out, lags.out);
  EXPECT_EQ(run({"--help", "help"}).out.rfind("  -h, --help [OPTION]", 0), 0u);

  const ChildResult v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(std::regex_match(v.out, std::regex("lagfit [0-9]+\\.[0-9]+(\\.[0-9]+)*\n"))) << v.out;
}

// A misspelt option is refused with the nearest ones: a letter missing,
// two swapped, a part of a name; a word far from every name gets none. An
// argument after "--" is a table whatever it looks like.
TEST_F(LagfitProgram, AMisspeltOptionGetsTheNearestOnes) {
  const std::string hint = "\nRun 'lagfit --help' for the options.\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--lag", "10:30", "t.table"}, "--lag: no such option; did you mean --lags?"},
      {{"--pionts", "5000", "t.table"}, "--pionts: no such option; did you mean --points?"},
      {{"--seris=s.dat", "t.table"}, "--seris: no such option; did you mean --series?"},
      {{"-points", "5000", "t.table"}, "-points: no such option; did you mean --points?"},
      {{"--int", "t.table"}, "--int: no such option; did you mean --interval or --integral-scale?"},
      {{"--help", "--lag"}, "--help --lag: no such option; did you mean --lags?"},
      {{"--points", "5000", "--frobnicate", "t.table"}, "--frobnicate: no such option"},
  };
  for (const auto& [args, message] : cases) {
    const ChildResult r = run(args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "lagfit: " + message + hint);
  }
  const ChildResult table = run({"--", "--lag"});
  EXPECT_EQ(table.err, "lagfit: --lag: cannot open the table (No such file or directory)\n");
}

// The block bootstrap draws from the series itself, so these runs pass --series and take N = 1024
// from it.
TEST_F(LagfitProgram, BlockBootstrapFromTheSeriesRepeatsWithItsSeed) {
  writeSeriesAndTable(test::fractionalBrownianMotion(1024, 0.5, 3), "s.dat", "s.table");
  // The last two entries must stay --json and the table: the plain-text run below is made by
  // cutting exactly these two off and adding the table again.
  const std::vector<std::string> args = {"--series", "s.dat",  "--interval",  "block",
                                         "--lags",   "1:16",   "--resamples", "20",
                                         "--json",   "s.table"};
  const ChildResult a = run(args);
  EXPECT_EQ(a.err, "");
  ASSERT_EQ(a.status, 0);
  EXPECT_NE(a.out.find("\"points\":1024"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("\"interval\":\"block-bootstrap\""), std::string::npos) << a.out;
  // No --block is passed, so the 16 here is the length lagfit chose, and seed 1 is the default.
  // The match stops before the value of spread, which is not pinned.
  EXPECT_NE(a.out.find("\"bootstrap\":{\"resamples\":20,\"dropped\":0,\"block\":16,"
                       "\"seed\":1,\"spread\":"),
            std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find("\"interval_model\":\"stationary increments whose dependence is "
                       "shorter than a block of 16\""),
            std::string::npos)
      << a.out;
  // A second run with the same arguments must repeat the bytes, random resampling included.
  EXPECT_EQ(run(args).out, a.out);
  std::vector<std::string> seeded = args;
  // Inserted at the front, so the table stays the last argument.
  seeded.insert(seeded.begin(), {"--seed", "2"});
  const ChildResult b = run(seeded);
  EXPECT_EQ(b.status, 0);
  EXPECT_NE(b.out, a.out);
  EXPECT_NE(b.out.find("\"seed\":2"), std::string::npos);

  // The plain text says which interval it is and what it assumes, and never
  // shows the least-squares interval.
  std::vector<std::string> text(args.begin(), args.end() - 2);
  text.push_back("s.table");
  const ChildResult t = run(text);
  // The text is matched up to the size of the shift and leaves that number open.
  EXPECT_NE(t.out.find("(moving-block bootstrap, 20 resamples, block 16, seed 1; the "
                       "resamples' shift of "),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("\n           model: stationary increments whose dependence is shorter "
                       "than a block of 16\n"),
            std::string::npos)
      << t.out;
  EXPECT_EQ(t.out.find("least squares alone"), std::string::npos);
}

// Both walks have 1200 points, so the length cannot tell them apart: the mismatch has to be found
// by comparing lag sums.
TEST_F(LagfitProgram, SeriesMustBeTheTablesOwn) {
  writeSeriesAndTable(test::randomWalk(1200, 4), "s.dat", "s.table");
  writeSeriesAndTable(test::randomWalk(1200, 5), "other.dat", "other.table");
  const ChildResult r = run({"--series", "other.dat", "s.table"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // Compares the first 61 characters, which end with the table's name. What follows is not pinned,
  // apart from the advice looked for next.
  EXPECT_EQ(r.err.substr(0, 61), "lagfit: --series other.dat: its lag sums do not match s.table");
  EXPECT_NE(r.err.find("give the series the table was made from"), std::string::npos);
  // More points than the table was made from: --points says how many were used.
  const ChildResult p = run({"--series", "s.dat", "--points", "1300", "s.table"});
  // The series is the right one here, so the count alone is at fault: 1300 points are asked of a
  // file that holds 1200.
  EXPECT_EQ(p.err, "lagfit: --series s.dat: it holds 1200 values, fewer than --points 1300\n");
  EXPECT_EQ(p.status, 2);
  // Fewer points than the series holds must be what lagsf was given.
  const ChildResult q = run({"--series", "s.dat", "--points", "1100", "s.table"});
  // The table was made from 1200 points, so sums over the first 1100 cannot stand for it, even
  // though the series is its own.
  EXPECT_EQ(q.status, 2);
  EXPECT_NE(q.err.find("); --points 1100 disagrees with the series and the table: give the "
                       "number of points lagsf was given, or leave --points out\n"),
            std::string::npos)
      << q.err;
}

// The series gives N (no --points needed); a long path to it is read whole
// (not cut at lagsf's 64 characters); and a table can come on standard input.
TEST_F(LagfitProgram, SeriesGivesTheLengthWhateverItsPathAndTableFromStandardInput) {
  const std::string deep = std::string(40, 'd') + "/" + std::string(40, 'e');
  std::filesystem::create_directories(dir_.file(deep));
  writeSeriesAndTable(test::randomWalk(1200, 4), deep + "/s.dat", "s.table");
  const ChildResult r =
      run({"--json", "--resamples", "10", "--series", deep + "/s.dat", "s.table"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"points\":1200,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"lags\":[1,60],"), std::string::npos) << "N/20 = 60: " << r.out;
  EXPECT_NE(r.out.find("\"interval\":\"test-inversion\""), std::string::npos);

  // A bad value in the long-named series is reported with the whole name.
  dir_.write(deep + "/bad.dat", "1\nx\n");
  const ChildResult bad = run({"--series", deep + "/bad.dat", "s.table"});
  EXPECT_EQ(bad.err, "lagfit: --series " + deep +
                         "/bad.dat: line 2: list-directed I/O syntax error (lagsf report 59)\n");
  EXPECT_EQ(bad.status, 2);

  const ChildResult in = run({"--points", "1200", "--json", "-"}, dir_.read("s.table"));
  EXPECT_EQ(in.err, "");
  EXPECT_EQ(in.status, 0);
  EXPECT_EQ(in.out.substr(0, 27), "{\"table\":\"-\",\"lags\":[1,60],");
}

// A series lagsf could not read is refused like any bad input (status 2),
// naming the line and lagsf's report number.
TEST_F(LagfitProgram, SeriesValueLagsfCannotReadIsRefusedWithItsLine) {
  struct Case {
    const char* file;
    const char* text;  // nullptr: no such file
    std::string err;
  };
  const Case cases[] = {
      {"bad.dat", "1.0\n\n2.5\nabc\n",
       "lagfit: --series bad.dat: line 4: list-directed I/O syntax error (lagsf report 59)\n"},
      {"big.dat", "1.0\n1e39\n",
       "lagfit: --series big.dat: line 2: input conversion error (lagsf report 64)\n"},
      {"gone.dat", nullptr,
       "lagfit: --series gone.dat: file not found (lagsf report 29: No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    // A case without text leaves its file unwritten, which is how the missing file is tested.
    if (c.text) dir_.write(c.file, c.text);
    // t.table was not made from these series, so the reading error has to be reported before the
    // sums are compared.
    const ChildResult r = run({"--series", c.file, "t.table"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
  }
}

TEST_F(LagfitProgram, PlotInEveryFormat) {
  struct Case {
    const char* name;
    std::string signature;
  };
  // The first bytes identify the format that was really written, whatever the file is called. The
  // PNG signature is eight bytes long, and the capital letters in fit.PDF check that the ending is
  // recognised in either case.
  const Case cases[] = {
      {"fit.svg", "<?xml"}, {"fit.png", std::string("\x89PNG\r\n\x1a\n", 8)}, {"fit.PDF", "%PDF-"}};
  for (const Case& c : cases) {
    // w.table covers lags 10:300 but t.table does not, and one table that cannot be fitted refuses
    // the whole run.
    const ChildResult r =
        run({"--plot", c.name, "--ref", "2/3,1", "--lags", "10:300", "w.table", "t.table"});
    ASSERT_EQ(r.status, 2) << "t.table ends at lag 6";
    const ChildResult ok =
        run({"--plot", c.name, "--ref", "2/3,1", "--lags", "3:6", "w.table", "t.table"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The 20 characters are the newline, 11 for the padded label, 7 for the name and the final
    // newline. This works because the three names are equally long; a name of another length needs
    // another count.
    EXPECT_EQ(ok.out.substr(ok.out.size() - 20), std::string("\nplot       ") + c.name + "\n");
    const std::string bytes = dir_.read(c.name);
    // Rules out a file that holds little more than its signature.
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, c.signature.size()), c.signature) << c.name;
  }
  // The directory does not exist. The fit itself would succeed, but standard output stays empty,
  // so the report must not be printed before the plot is known to be written.
  const ChildResult r = run({"--plot", "nowhere/fit.svg", "t.table"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "lagfit: --plot nowhere/fit.svg: cannot write the plot (No such file or directory)\n");
}

}  // namespace
}  // namespace lagsf::lagfit
