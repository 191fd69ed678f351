// lagfit: reads log-log tables written by lagsf, fits the scaling exponent
// with an honest uncertainty, and plots.
//
// Exit status: 0 done; 2 a bad option value, a file that is not a table, a
// request the table cannot serve, or a plot that cannot be written. While
// the series of --series is read, a value lagsf could not read ends lagfit
// with lagsf's own numbered report and status.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "numeric/fp_environment.h"
#include "numeric/lag_kernels.h"
#include "tools/lagfit/bootstrap.h"
#include "tools/lagfit/fit.h"
#include "tools/lagfit/options.h"
#include "tools/lagfit/plot.h"
#include "tools/lagfit/report.h"
#include "tools/lagfit/series.h"
#include "tools/lagfit/table.h"

namespace lf = lagsf::lagfit;

namespace {

constexpr const char* kHelp = R"(Usage: lagfit [OPTIONS] TABLE...

Fits the scaling exponent to log-log tables written by lagsf: the slope of
ln S(k) against ln k by least squares, with its standard error, a 95 %
interval, R², the number of lags and H = slope / 2 with its interval.
A line whose sum is Infinity is left out and listed. A file that is not such
a table is refused (exit status 2).

  lagfit run.table
  lagfit --lags 10:300 --points 5000 run.table

Options:
  --lags FIRST:LAST   fit lags FIRST to LAST only (default: every lag in the table)
                        lagfit --lags 10:300 run.table
  --points N          the series length N (the point count typed into lagsf): the
                      table's sums have N - k terms, which bends the line by
                      ln(N - k); with N, ln(S(k) / (N - k)) is fitted instead
                        lagfit --points 5000 run.table
  --weights none|log  log: weight lag k by ln((k + 1/2) / (k - 1/2)), its share of
                      ln k, so that every decade of lags counts alike (unweighted,
                      the lags above 100 rule the fit) (default: none)
                        lagfit --weights log run.table
  --series FILE       the raw series the table was made from (any file lagsf
                      reads, read the same way): the interval then comes from a
                      moving-block bootstrap of the series' increments, since
                      neighbouring lags are strongly correlated and the least-
                      squares interval is too narrow. One table only; its sums
                      must match the series'. The name may have at most 64
                      characters, as in lagsf. A value lagsf cannot read ends
                      lagfit with lagsf's own numbered report (e.g. 59 for a
                      syntax error) and its exit status.
                        lagfit --series run.dat --points 5000 run.table
  --resamples R       bootstrap resamples, 10 to 100000 (default: 200)
                        lagfit --series run.dat --resamples 1000 run.table
  --seed S            bootstrap seed; the same seed gives the same interval
                      (default: 1)
                        lagfit --series run.dat --seed 7 run.table
  --block L           bootstrap block length in increments (default: the fit
                      range's last lag, at least the cube root of the series
                      length, at most a quarter of it)
                        lagfit --series run.dat --block 200 run.table
  --json              print one JSON object per table (an array for several)
                      with the keys table, lags, n_lags, left_out, points,
                      weights, slope, slope_se, slope_ci, r2, hurst, hurst_ci,
                      interval ("ols" or "bootstrap"), ols_se, ols_ci, t_quantile
                      and, with --series, bootstrap
                        lagfit --json a.table b.table
  --plot FILE         draw the log-log points, the fitted line over the fit
                      range (shaded) and a panel of the local slope
                      d ln S / d ln k; several tables are overlaid with a legend.
                      The format follows the name: .svg, .png or .pdf
                        lagfit --plot fit.png run.table
  --ref LIST          reference slopes to draw in the plot, numbers or fractions
                      separated by commas
                        lagfit --plot fit.svg --ref 2/3,1 run.table
  -h, --help          show this text

Output: "slope" and "95% CI" are the fitted slope and its interval (Student t
from the least squares, or the bootstrap with --series, which is said); "H" is
half of each. Without --points a note reminds that the line is bent.
)";

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "lagfit: " << message << "\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  lagsf::FpEnvironment::establish();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "-h" || a == "--help") {
      std::cout << kHelp;
      return 0;
    }
  }

  CLI::App app{"lagfit"};
  app.set_help_flag();
  std::vector<std::string> tables;
  std::string lags, points, weights, series, resamples, seed, block, plot, refs;
  bool json = false;
  app.add_option("tables", tables)->required();
  app.add_option("--lags", lags);
  app.add_option("--points", points);
  app.add_option("--weights", weights);
  app.add_option("--series", series);
  app.add_option("--resamples", resamples);
  app.add_option("--seed", seed);
  app.add_option("--block", block);
  app.add_option("--plot", plot);
  app.add_option("--ref", refs);
  app.add_flag("--json", json);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (what.find("tables is required") != std::string::npos) {
      what = "give at least one table file (e.g. lagfit run.table)";
    }
    fail(what + "\nRun 'lagfit --help' for the options.");
  }

  lf::FitRequest request;
  lf::BootstrapOptions bootstrapOptions;
  std::vector<lf::ReferenceSlope> references;
  lf::PlotFormat format = lf::PlotFormat::kSvg;
  try {
    if (app.count("--lags")) {
      const lf::LagRange range = lf::parseLags(lags);
      request.firstLag = range.first;
      request.lastLag = range.last;
    }
    if (app.count("--points")) {
      request.points = static_cast<int>(lf::parseWhole("--points", points, 2, 2147483647, "5000"));
    }
    if (app.count("--weights")) request.weights = lf::parseWeights(weights);
    if (app.count("--resamples")) {
      bootstrapOptions.resamples =
          static_cast<int>(lf::parseWhole("--resamples", resamples, 10, 100000, "1000"));
    }
    if (app.count("--seed")) {
      bootstrapOptions.seed =
          static_cast<std::uint64_t>(lf::parseWhole("--seed", seed, 0, 9223372036854775807LL, "7"));
    }
    if (app.count("--block")) {
      bootstrapOptions.block =
          static_cast<int>(lf::parseWhole("--block", block, 1, lagsf::kSeriesCapacity, "200"));
    }
    for (const char* option : {"--resamples", "--seed", "--block"}) {
      if (app.count(option) && !app.count("--series")) {
        throw lf::OptionError(std::string(option) + " " + app[option]->as<std::string>() +
                              ": the bootstrap needs the series; give --series FILE too");
      }
    }
    if (app.count("--series") && tables.size() != 1) {
      throw lf::OptionError("--series " + series + ": give exactly one table with a series (" +
                            std::to_string(tables.size()) + " given)");
    }
    if (app.count("--plot")) format = lf::plotFormatOf(plot);
    if (app.count("--ref")) {
      references = lf::parseReferences(refs);
      if (!app.count("--plot")) {
        throw lf::OptionError("--ref " + refs +
                              ": reference slopes are drawn in the plot; give "
                              "--plot FILE too");
      }
    }
  } catch (const lf::OptionError& e) {
    fail(e.what());
  }

  std::vector<lf::TableResult> results;
  std::vector<lf::Table> read;
  try {
    for (const std::string& name : tables) {
      read.push_back(lf::readTable(name));
      lf::TableResult r;
      r.table = name;
      r.request = request;
      r.points = lf::selectPoints(read.back(), request);
      r.request.lastLag = r.points.lastLag;
      r.ols = lf::fitLine(r.points.x, r.points.y, r.points.w);
      results.push_back(std::move(r));
    }
  } catch (const std::runtime_error& e) {
    fail(e.what());
  }

  if (app.count("--series")) {
    lf::TableResult& r = results.front();
    const lf::Table& table = read.front();
    std::vector<float> values;
    try {
      values = lf::readSeries(series);
    } catch (const lf::SeriesError& e) {
      fail(e.what());
    }
    const int held = static_cast<int>(values.size());
    if (request.points) {
      if (*request.points > held) {
        fail("--series " + series + ": it holds " + std::to_string(held) +
             " values, fewer than --points " + std::to_string(*request.points));
      }
      values.resize(*request.points);
    }
    const int length = static_cast<int>(values.size());
    if (length <= table.lastLag()) {
      fail("--series " + series + ": it holds " + std::to_string(length) + " values, but " +
           r.table + " has a sum for lag " + std::to_string(table.lastLag()));
    }
    // The table must be this series' table: its sums are recomputed and
    // compared before any resample is trusted to stand for it. A table holds
    // ln S rounded to single precision and written with 7 or 8 digits, at
    // most about 1e-5 off for the largest logarithms; another series is off
    // by far more.
    std::vector<float> buffer(lagsf::kSeriesCapacity, 0.0f);
    std::copy(values.begin(), values.end(), buffer.begin());
    std::vector<float> sums(lagsf::kLagCount, 0.0f);
    lagsf::addLagSums(buffer.data(), length, sums.data());
    for (const lf::TableLine& line : table.lines) {
      const double mine = std::log(static_cast<double>(sums[line.lag - 1]));
      const bool same = line.infinite ? std::isinf(mine) : std::fabs(mine - line.lnSum) <= 5e-5;
      if (!same) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "lag %d has ln S = %.7g in the table but %.7g from the series", line.lag,
                      line.lnSum, mine);
        fail("--series " + series + ": its lag sums do not match " + r.table + " (" + buf +
             "); give the series the table was made from, and --points N if lagsf was given fewer "
             "points than the file holds");
      }
    }
    r.seed = bootstrapOptions.seed;
    if (bootstrapOptions.block >= length) {
      fail("--block " + std::to_string(bootstrapOptions.block) + ": the series has only " +
           std::to_string(length - 1) + " increments");
    }
    r.bootstrap = lf::bootstrapSlope(values, r.request, r.ols.slope, bootstrapOptions);
    if (r.bootstrap->resamples < 2) {
      fail("--series " + series + ": fewer than 2 resamples could be fitted");
    }
  }

  if (app.count("--plot")) {
    lf::PlotPage page;
    page.references = references;
    page.yLabel = request.points ? "ln(S(k) / (N - k))" : "ln S(k)";
    for (std::size_t i = 0; i < results.size(); ++i) {
      const lf::TableResult& r = results[i];
      lf::PlotTable t;
      char buf[128];
      std::snprintf(buf, sizeof buf, "  slope %.4f [%.4f, %.4f], lags %d:%d", r.ols.slope,
                    r.ciLow(), r.ciHigh(), r.points.firstLag, r.points.lastLag);
      t.label = r.table + buf;
      for (const lf::TableLine& line : read[i].lines) {
        if (line.infinite) continue;
        t.x.push_back(std::log(static_cast<double>(line.lag)));
        t.y.push_back(request.points ? line.lnSum - std::log(double(*request.points - line.lag))
                                     : line.lnSum);
      }
      const std::vector<double> local = lf::localSlopes(read[i], request.points);
      for (std::size_t k = 0; k < local.size(); ++k) {
        t.localX.push_back(std::log(static_cast<double>(k + 1)));
        t.localSlope.push_back(local[k]);
      }
      t.fitFirstX = std::log(static_cast<double>(r.points.firstLag));
      t.fitLastX = std::log(static_cast<double>(r.points.lastLag));
      t.slope = r.ols.slope;
      t.intercept = r.ols.intercept;
      page.tables.push_back(std::move(t));
    }
    try {
      lf::writePlot(plot, format, page);
    } catch (const lf::PlotError& e) {
      fail(e.what());
    }
  }

  std::cout << (json ? lf::formatJson(results) : lf::formatText(results));
  if (!plot.empty() && !json) std::cout << "\nplot       " << plot << "\n";
  std::cout.flush();
  return std::cout ? 0 : 2;
}
