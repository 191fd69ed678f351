// The study of the multifractal analysis: coverage of the intervals of
// lambda2 and zeta(q), the test's power and false-alarm rate, the heavy-tail
// guard, and the bias and RMSE of zeta(q) beside MF-DFA and the generalized
// Hurst exponent, on series generated here.
//
//   multifractal_study [--seeds S] [--base B] [--resamples R] [--cells a,b,...]
//                      [--rows FILE] [--last-lag L] [--pooled 0|1] [--ess 1]
//
// --last-lag: the fit's last lag (default min(100, N / 20)); --pooled 0:
// zeta intervals from the first MRW point alone; --ess 1: also the
// extended self-similarity exponents ess(q) (the slope of ln S_q on ln S_3)
// and the coverage of their intervals of the truth zeta(q) / zeta(3).
//
// Every series and every bootstrap is seeded from B, the cell and the seed's
// number, so a run is repeated exactly; tuning runs use another B than the
// reported run. The table goes to standard output, one row per series to
// FILE (CSV) when asked.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "statistics/fgn.h"
#include "statistics/mrw.h"
#include "statistics/multifractal.h"
#include "tools/lagfit/study/ghe.h"
#include "tools/lagfit/study/mfdfa.h"

using namespace lagsf::stats;

namespace {

struct Cell {
  std::string name;
  std::string kind;  // "mrw", "fbm", "rw", "t3"
  int n = 0;
  double param = 0;  // lambda2 of an MRW, H of an fBm
  bool gaps = false;
};

const std::vector<Cell> kCells = {
    {"mrw50k", "mrw", 50000, 0.04, false},     {"mrw10k", "mrw", 10000, 0.04, false},
    {"mrw50k-gaps", "mrw", 50000, 0.04, true}, {"fbm03", "fbm", 10000, 0.3, false},
    {"fbm05", "fbm", 10000, 0.5, false},       {"fbm07", "fbm", 10000, 0.7, false},
    {"rw50k", "rw", 50000, 0.5, false},        {"rw10k", "rw", 10000, 0.5, false},
    {"t3-50k", "t3", 50000, 0, false},         {"t3-10k", "t3", 10000, 0, false},
};

// The gap pattern of a gapped cell: 20 runs of 100 missing values at fixed
// places plus every 97th value, about 5 % of the series.
void punchGaps(std::vector<double>& x) {
  const std::size_t n = x.size();
  for (std::size_t g = 0; g < 20; ++g) {
    const std::size_t start = (2 * g + 1) * n / 41;
    for (std::size_t i = start; i < start + 100 && i < n; ++i)
      x[i] = NAN;
  }
  for (std::size_t i = 50; i < n; i += 97)
    x[i] = NAN;
}

std::vector<double> makeSeries(const Cell& cell, std::uint64_t seed) {
  std::vector<double> x(static_cast<std::size_t>(cell.n));
  StandardNormal normal(seed);
  if (cell.kind == "mrw") {
    MrwSampler sampler(cell.n - 1, cell.param, cell.n);
    sampler.drawWalk(normal, x);
  } else if (cell.kind == "fbm") {
    FgnSampler sampler(cell.n - 1, cell.param);
    std::vector<double> a(cell.n - 1), b(cell.n - 1);
    sampler.drawPair(normal, a, b);
    x[0] = 0;
    for (int i = 1; i < cell.n; ++i)
      x[i] = x[i - 1] + a[i - 1];
  } else {
    x[0] = 0;
    for (int i = 1; i < cell.n; ++i) {
      double step = normal();
      if (cell.kind == "t3") {
        double chi = 0;
        for (int j = 0; j < 3; ++j) {
          const double z = normal();
          chi += z * z;
        }
        step /= std::sqrt(chi / 3);
      }
      x[i] = x[i - 1] + step;
    }
  }
  if (cell.gaps) punchGaps(x);
  return x;
}

struct Tally {
  int rawRejected = 0, guardedRejected = 0;
  int series = 0, withheld = 0, covered = 0, withInterval = 0;
  std::vector<double> alpha;
  std::vector<double> lambda2;
  std::vector<int> zetaFlagged = std::vector<int>(4);
  std::vector<int> zetaCovered = std::vector<int>(4), zetaCoveredLiteral = std::vector<int>(4),
                   zetaWith = std::vector<int>(4);
  std::vector<int> essCovered = std::vector<int>(4), essWith = std::vector<int>(4);
  std::vector<double> widthLambda;
  std::vector<std::vector<double>> errSf = std::vector<std::vector<double>>(4),
                                   errDfa = std::vector<std::vector<double>>(4),
                                   errGhe = std::vector<std::vector<double>>(4);
  double seconds = 0;
};

double meanOf(const std::vector<double>& v) {
  double s = 0;
  for (double x : v)
    s += x;
  return v.empty() ? NAN : s / v.size();
}
double rmsOf(const std::vector<double>& v) {
  double s = 0;
  for (double x : v)
    s += x * x;
  return v.empty() ? NAN : std::sqrt(s / v.size());
}
double medianOf(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
// A proportion with its counts, as "83 % (33/40)".
std::string share(int k, int n) {
  if (n == 0) return "-";
  char b[48];
  std::snprintf(b, sizeof b, "%.0f %% (%d/%d)", 100.0 * k / n, k, n);
  return b;
}

struct Settings {
  int seeds = 50, resamples = 100, lastLag = 0;
  bool pooled = true, ess = false;
  std::uint64_t base = 1;
  std::string cells = "all", rowsFile;
};

// The settings from the command line; false (after saying which) on an
// option it does not know.
bool settingsOf(int argc, char** argv, Settings& s) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seeds")
      s.seeds = std::atoi(argv[i + 1]);
    else if (a == "--base")
      s.base = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--resamples")
      s.resamples = std::atoi(argv[i + 1]);
    else if (a == "--cells")
      s.cells = argv[i + 1];
    else if (a == "--rows")
      s.rowsFile = argv[i + 1];
    else if (a == "--last-lag")
      s.lastLag = std::atoi(argv[i + 1]);
    else if (a == "--pooled")
      s.pooled = std::atoi(argv[i + 1]) != 0;
    else if (a == "--ess")
      s.ess = std::atoi(argv[i + 1]) != 0;
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

const std::vector<double> kOrders{1, 2, 3, 4};

// One series' analysis, and the other estimators' zeta(q) beside it (NaN
// on a gapped series, which they cannot take).
struct SeriesResult {
  MultifractalResult r;
  bool withheld = false;  // the guard withheld the test: r is the analysis without it
  std::vector<double> dfa = std::vector<double>(4, NAN), ghe = std::vector<double>(4, NAN);
};

SeriesResult analyseSeries(const Cell& cell, const std::vector<double>& x, std::uint64_t seed,
                           const Settings& settings) {
  MultifractalRequest request;
  request.orders = kOrders;
  request.lastLag = settings.lastLag;
  request.ess = settings.ess;
  MultifractalOptions options;
  options.resamples = settings.resamples;
  options.seed = seed * 7919ull + 17;
  options.pooledExponents = settings.pooled;
  SeriesResult out;
  const MultifractalResult guarded = analyseMultifractal(x, request, options);
  out.withheld = guarded.heavyTails;
  // A withheld series is analysed again without the guard, to show what
  // the unguarded test would have said.
  options.tailGuard = false;
  out.r = out.withheld ? analyseMultifractal(x, request, options) : guarded;
  if (!cell.gaps) {
    const int m = cell.n - 1;
    const std::vector<double> h = mfdfaHurst(x, kOrders, 10, m / 20, 20);
    for (int i = 0; i < 4; ++i)
      out.dfa[i] = kOrders[i] * h[i];
    out.ghe = gheZeta(x, kOrders);
  }
  return out;
}

// The exponents' counts of one series against the cell's true zeta(q):
// flagged, covered (by the model and by the log-normal formula read with
// H = 1/2), the ESS intervals, and each estimator's error.
void tallyOrders(Tally& t, const Cell& cell, const SeriesResult& s, bool ess) {
  for (int i = 0; i < 4; ++i) {
    const double q = kOrders[i];
    const double truth = cell.kind == "mrw" ? mrwZeta(q, cell.param) : q * cell.param;
    // The log-normal formula read with H = 1/2 literally:
    const double literalHalf =
        cell.kind == "mrw" ? (0.5 + cell.param / 2) * q - cell.param * q * q / 2 : truth;
    const OrderExponent& o = s.r.orders[i];
    if (o.momentMayBeInfinite) ++t.zetaFlagged[i];
    if (std::isfinite(o.ciLow)) {
      ++t.zetaWith[i];
      if (o.ciLow <= truth && truth <= o.ciHigh) ++t.zetaCovered[i];
      if (o.ciLow <= literalHalf && literalHalf <= o.ciHigh) ++t.zetaCoveredLiteral[i];
    }
    if (ess && std::isfinite(o.essLow)) {
      const double essTruth = cell.kind == "mrw" ? truth / mrwZeta(3, cell.param) : q / 3;
      ++t.essWith[i];
      if (o.essLow <= essTruth && essTruth <= o.essHigh) ++t.essCovered[i];
    }
    t.errSf[i].push_back(o.zeta - truth);
    if (std::isfinite(s.dfa[i])) t.errDfa[i].push_back(s.dfa[i] - truth);
    if (std::isfinite(s.ghe[i])) t.errGhe[i].push_back(s.ghe[i] - truth);
  }
}

// One series in the cell's tally: the tails, the test with and without the
// guard, lambda2's interval against the truth (0 for all but an MRW), and
// the exponents (not for the t(3) walks, whose zeta(q) the moments do not
// define).
void tallySeries(Tally& t, const Cell& cell, const SeriesResult& s, bool ess) {
  const MultifractalResult& r = s.r;
  ++t.series;
  t.alpha.push_back(r.tail.alpha);
  if (s.withheld) ++t.withheld;
  if (r.pValueFbm < 0.05) ++t.rawRejected;
  if (!s.withheld && r.pValue < 0.05) ++t.guardedRejected;
  const double trueLambda = cell.kind == "mrw" ? cell.param : 0.0;
  if (!s.withheld) {
    t.lambda2.push_back(r.lambda2);
    if (std::isfinite(r.lambda2Low)) {
      ++t.withInterval;
      t.widthLambda.push_back(r.lambda2High - r.lambda2Low);
      if (r.lambda2Low <= trueLambda && trueLambda <= r.lambda2High) ++t.covered;
    }
  }
  if (cell.kind != "t3") tallyOrders(t, cell, s, ess);
}

FILE* openRows(const std::string& file) {
  FILE* rows = file.empty() ? nullptr : std::fopen(file.c_str(), "w");
  if (rows)
    std::fprintf(rows,
                 "cell,seed,alpha,withheld,lambda2,lambda2_low,lambda2_high,p,p_fbm,p_shuffled,"
                 "hurst,"
                 "zeta1,zeta2,zeta3,zeta4,lo1,hi1,lo2,hi2,lo3,hi3,lo4,hi4,"
                 "dfa1,dfa2,dfa3,dfa4,ghe1,ghe2,ghe3,ghe4\n");
  return rows;
}

void writeRow(FILE* rows, const Cell& cell, std::uint64_t seed, const SeriesResult& s) {
  const MultifractalResult& r = s.r;
  std::fprintf(rows, "%s,%llu,%.4f,%d,%.5f,%.5f,%.5f,%.4f", cell.name.c_str(),
               static_cast<unsigned long long>(seed), r.tail.alpha, s.withheld ? 1 : 0, r.lambda2,
               r.lambda2Low, r.lambda2High, r.pValue);
  std::fprintf(rows, ",%.4f,%.4f,%.4f", r.pValueFbm, r.pValueShuffled, r.hurst);
  for (int i = 0; i < 4; ++i)
    std::fprintf(rows, ",%.5f", r.orders[i].zeta);
  for (int i = 0; i < 4; ++i)
    std::fprintf(rows, ",%.5f,%.5f", r.orders[i].ciLow, r.orders[i].ciHigh);
  for (int i = 0; i < 4; ++i)
    std::fprintf(rows, ",%.5f", s.dfa[i]);
  for (int i = 0; i < 4; ++i)
    std::fprintf(rows, ",%.5f", s.ghe[i]);
  std::fprintf(rows, "\n");
  std::fflush(rows);
}

// Cell number c: every seed's series analysed and tallied, its row written
// to `rows` when there is a file for them.
Tally runCell(const Cell& cell, std::size_t c, const Settings& settings, FILE* rows) {
  Tally t;
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < settings.seeds; ++s) {
    const std::uint64_t seed =
        settings.base * 1000003ull + c * 10007ull + static_cast<std::uint64_t>(s);
    const std::vector<double> x = makeSeries(cell, seed);
    const SeriesResult result = analyseSeries(cell, x, seed, settings);
    tallySeries(t, cell, result, settings.ess);
    if (rows) writeRow(rows, cell, seed, result);
  }
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s: %d series in %.0f s\n", cell.name.c_str(), t.series, t.seconds);
  return t;
}

using Done = std::vector<std::pair<Cell, Tally>>;

// The table of the tails, lambda2 and the test, a row per cell.
void printTest(const Done& done, const Settings& settings) {
  std::printf(
      "seeds %d per cell, %d resamples per bootstrap (MRW and fBm), base %llu, last lag %s\n\n",
      settings.seeds, settings.resamples, static_cast<unsigned long long>(settings.base),
      settings.lastLag == 0 ? "min(100, N/20)" : std::to_string(settings.lastLag).c_str());
  std::printf(
      "| cell | N | alpha-hat (median) | withheld | mean lambda2-hat | lambda2 CI covers "
      "| median CI width | p < 0.05 without the guard | reported multifractal (guard on, p < 0.05) "
      "| s/series |\n|---|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& [cell, t] : done)
    std::printf("| %s | %d | %.2f | %s | %.4f | %s | %.4f | %s | %s | %.1f |\n", cell.name.c_str(),
                cell.n, medianOf(t.alpha), share(t.withheld, t.series).c_str(), meanOf(t.lambda2),
                share(t.covered, t.withInterval).c_str(), medianOf(t.widthLambda),
                share(t.rawRejected, t.series).c_str(), share(t.guardedRejected, t.series).c_str(),
                t.seconds / t.series);
}

// The coverage of the intervals of zeta(q) and, with --ess 1, of ess(q).
void printCoverage(const Done& done, bool ess) {
  std::printf(
      "\nzeta(q) interval coverage (true zeta: MRW q/2 + lambda2 q (2 - q)/2; fBm q H);"
      " in brackets, against the log-normal formula read with H = 1/2; in braces, the series where "
      "the"
      " order was flagged (at or above the tail index's lower bound: shown, not fitted)\n\n");
  std::printf("| cell | q=1 | q=2 | q=3 | q=4 |\n|---|---|---|---|---|\n");
  for (const auto& [cell, t] : done) {
    if (cell.kind == "t3") continue;
    std::printf("| %s", cell.name.c_str());
    for (int i = 0; i < 4; ++i) {
      std::printf(" | %s", share(t.zetaCovered[i], t.zetaWith[i]).c_str());
      if (t.zetaFlagged[i] > 0) std::printf(" {flagged %d}", t.zetaFlagged[i]);
      if (cell.kind == "mrw")
        std::printf(" [%s]", share(t.zetaCoveredLiteral[i], t.zetaWith[i]).c_str());
    }
    std::printf(" |\n");
  }
  if (!ess) return;
  std::printf(
      "\ness(q) interval coverage (true ess: zeta(q) / zeta(3) of the model; ess(3) is 1 by "
      "construction)\n\n| cell | q=1 | q=2 | q=4 |\n|---|---|---|---|\n");
  for (const auto& [cell, t] : done) {
    if (cell.kind == "t3") continue;
    std::printf(
        "| %s | %s | %s | %s |\n", cell.name.c_str(), share(t.essCovered[0], t.essWith[0]).c_str(),
        share(t.essCovered[1], t.essWith[1]).c_str(), share(t.essCovered[3], t.essWith[3]).c_str());
  }
}

// The bias and RMSE of zeta(q) by each estimator.
void printErrors(const Done& done) {
  std::printf(
      "\nbias / RMSE of zeta(q): structure functions (lags 1..min(100, N/20)) | "
      "MF-DFA-1 (zeta = q h(q), s = 10..M/20) | GHE (zeta = q H(q), tau_max 5..19)\n\n");
  std::printf(
      "| cell | q | SF bias | SF RMSE | DFA bias | DFA RMSE | GHE bias | GHE RMSE |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const auto& [cell, t] : done) {
    if (cell.kind == "t3") continue;
    for (int i = 0; i < 4; ++i)
      std::printf("| %s | %d | %+.4f | %.4f | %+.4f | %.4f | %+.4f | %.4f |\n", cell.name.c_str(),
                  i + 1, meanOf(t.errSf[i]), rmsOf(t.errSf[i]), meanOf(t.errDfa[i]),
                  rmsOf(t.errDfa[i]), meanOf(t.errGhe[i]), rmsOf(t.errGhe[i]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!settingsOf(argc, argv, settings)) return 2;
  FILE* rows = openRows(settings.rowsFile);
  Done done;
  for (std::size_t c = 0; c < kCells.size(); ++c) {
    const Cell& cell = kCells[c];
    const std::string& cells = settings.cells;
    if (cells != "all" && ("," + cells + ",").find("," + cell.name + ",") == std::string::npos)
      continue;
    done.emplace_back(cell, runCell(cell, c, settings, rows));
  }
  printTest(done, settings);
  printCoverage(done, settings.ess);
  printErrors(done);
  if (rows) std::fclose(rows);
  return 0;
}
