// The study of the orders' analysis: how often it calls a series
// multifractal (every null rejecting at 5 %, no short memory) on
// monofractal series and mimics, its power on multifractal random walks,
// lambda2's error beside MF-DFA-1 and wavelet-leader c2, the coverage of
// the intervals of lambda2 (the magnitudes') and of zeta(q), and how often
// --signed claims a sign, on series generated here.
//
//   multifractal_study [--seeds S] [--base B] [--resamples R] [--cells a,b,...]
//                      [--rows FILE] [--shard I/M] [--series FILE]
//
// Cells (name: what, N): fbm03, fbm05, fbm08 (fBm H 0.3 / 0.5 / 0.8),
// t5, t10, laplace (walks of such steps), garch (GARCH(1,1), alpha 0.09,
// beta 0.90), skew (walk of 1 - Exp(1) steps), each at N 10^4 (suffix
// -10k) and 10^5 (-100k); mrwL-T (L 0.025, 0.05, 0.1; T = N or N/4) at 10^5.
// --series FILE analyses the columns of a file instead (one value a line,
// columns separated by blanks; the first line names them): EuStockMarkets.
//
// Every series and every bootstrap is seeded from B, the cell and the
// seed's number, so a run is repeated exactly; tuning runs use another B
// than the reported run. Each series' analysis runs on one thread; --shard
// I/M takes jobs I, I + M, ... of the run (M processes side by side make
// the whole; FFTW's planner allows no threads of one process to plan).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "statistics/fgn.h"
#include "statistics/mrw.h"
#include "statistics/multifractal.h"
#include "statistics/surrogates.h"
#include "tools/lagfit/study/mfdfa.h"
#include "tools/lagfit/study/wavelet_leaders.h"

using namespace lagsf::stats;

namespace {

struct Cell {
  std::string name;
  std::string kind;  // fbm, t, laplace, garch, skew, mrw
  int n = 0;
  double param = 0;  // H of fBm, degrees of freedom of t, lambda2 of an MRW
  double scale = 0;  // T / N of an MRW
};

std::vector<Cell> cells() {
  std::vector<Cell> out;
  for (int n : {10000, 100000}) {
    const std::string s = n == 10000 ? "-10k" : "-100k";
    out.push_back({"fbm03" + s, "fbm", n, 0.3, 0});
    out.push_back({"fbm05" + s, "fbm", n, 0.5, 0});
    out.push_back({"fbm08" + s, "fbm", n, 0.8, 0});
    out.push_back({"t5" + s, "t", n, 5, 0});
    out.push_back({"t10" + s, "t", n, 10, 0});
    out.push_back({"laplace" + s, "laplace", n, 0, 0});
    out.push_back({"garch" + s, "garch", n, 0, 0});
    out.push_back({"skew" + s, "skew", n, 0, 0});
  }
  for (double l : {0.025, 0.05, 0.1})
    for (double t : {1.0, 0.25}) {
      char name[32];
      std::snprintf(name, sizeof name, "mrw%g-%s", l, t == 1.0 ? "N" : "N4");
      out.push_back({name, "mrw", 100000, l, t});
    }
  return out;
}

std::vector<double> makeSeries(const Cell& cell, std::uint64_t seed) {
  const int n = cell.n;
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  StandardNormal normal(seed);
  if (cell.kind == "mrw") {
    MrwSampler sampler(n - 1, cell.param, cell.scale * n);
    sampler.drawWalk(normal, x);
    return x;
  }
  std::vector<double> steps(static_cast<std::size_t>(n - 1));
  if (cell.kind == "fbm") {
    FgnSampler sampler(n - 1, cell.param);
    std::vector<double> other(steps.size());
    sampler.drawPair(normal, steps, other);
  } else if (cell.kind == "t") {
    const int nu = static_cast<int>(cell.param);
    for (double& s : steps) {
      double chi = 0;
      for (int j = 0; j < nu; ++j) {
        const double z = normal();
        chi += z * z;
      }
      s = normal() / std::sqrt(chi / nu);
    }
  } else if (cell.kind == "laplace" || cell.kind == "skew") {
    for (double& s : steps) {
      const double u = std::max(1e-300, normalLaw(normal()));
      const double e = -portableLog(u);  // Exp(1)
      if (cell.kind == "skew") {
        s = 1.0 - e;
      } else {
        s = normal() > 0 ? e : -e;
      }
    }
  } else if (cell.kind == "garch") {
    const double alpha = 0.09, beta = 0.90, omega = 1 - alpha - beta;
    double variance = 1.0, r = 0.0;
    for (int i = -1000; i < n - 1; ++i) {
      variance = omega + alpha * r * r + beta * variance;
      r = std::sqrt(variance) * normal();
      if (i >= 0) steps[static_cast<std::size_t>(i)] = r;
    }
  }
  for (int i = 1; i < n; ++i)
    x[static_cast<std::size_t>(i)] =
        x[static_cast<std::size_t>(i - 1)] + steps[static_cast<std::size_t>(i - 1)];
  return x;
}

const std::vector<double> kOrders{1, 2, 3, 4, 5, 6};

struct Row {
  std::string cell;
  std::uint64_t seed = 0;
  MultifractalResult r;
  double dfa = NAN, leaders = NAN;  // lambda2 of MF-DFA-1 and wavelet leaders (MRW only)
  double seconds = 0;
};

Row analyseOne(const Cell& cell, std::uint64_t seed, int resamples) {
  Row row;
  row.cell = cell.name;
  row.seed = seed;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<double> x = makeSeries(cell, seed);
  MultifractalRequest request;
  request.orders = kOrders;
  request.signedOrders = true;
  MultifractalOptions options;
  options.resamples = resamples;
  options.seed = seed * 7919ull + 17;
  {
    lagsf::platform::CoreLimit one(1);
    row.r = analyseMultifractal(x, request, options);
  }
  if (cell.kind == "mrw") {
    const std::vector<double> q{1, 2, 3, 4};
    const std::vector<double> h = mfdfaHurst(x, q, 10, (cell.n - 1) / 20, 20);
    std::vector<double> zeta;
    for (std::size_t i = 0; i < q.size(); ++i)
      zeta.push_back(q[i] * h[i]);
    row.dfa = fitLogNormal(q, zeta).lambda2;
    row.leaders = waveletLeaderLambda2(x, 3, static_cast<int>(std::log2(cell.n)) - 5);
  }
  row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return row;
}

void writeRowHeader(FILE* f) {
  std::fprintf(f,
               "cell,seed,claimed,p,p_fbm,p_shuffled,p_marginal,held,short_memory,"
               "lambda2_mag,lo,hi,c1,c3,T,T_lo,T_hi,memory_time,lambda2_sf,sf_lo,sf_hi,"
               "heavy_tails,walk_h,walk_lambda2,dfa,leaders,sign1,p1,sign3,p3,seconds");
  for (std::size_t i = 0; i < kOrders.size(); ++i)
    std::fprintf(f, ",zeta%zu,zlo%zu,zhi%zu,flag%zu", i + 1, i + 1, i + 1, i + 1);
  std::fprintf(f, "\n");
}

void writeRow(FILE* f, const Row& w) {
  const MultifractalResult& r = w.r;
  const MagnitudeResult& m = r.magnitudes;
  const double pm = r.nulls.size() > 2 ? r.nulls[2].pValue : NAN;
  std::fprintf(f, "%s,%llu,%d,%.4f,%.4f,%.4f,%.4f,%s,%d,", w.cell.c_str(),
               static_cast<unsigned long long>(w.seed), r.claimed ? 1 : 0, r.pValue, r.pValueFbm,
               r.pValueShuffled, pm, r.held.empty() ? "-" : r.held.c_str(), m.shortMemory ? 1 : 0);
  std::fprintf(f, "%.6f,%.6f,%.6f,%.5f,%.5f,%.6g,%.6g,%.6g,%.6g,%.6f,%.6f,%.6f,%d,%.4f,%.4f,",
               m.lambda2, m.lambda2Low, m.lambda2High, m.c1, m.c3, m.integralScale,
               m.integralScaleLow, m.integralScaleHigh, m.memoryTime, r.lambda2, r.lambda2Low,
               r.lambda2High, r.heavyTails ? 1 : 0, r.walkHurst, r.walkLambda2);
  int sign1 = 0, sign3 = 0;
  double p1 = NAN, p3 = NAN;
  for (const SignedOrder& s : r.signedOrders) {
    if (s.q == 1) sign1 = s.sign, p1 = s.pValue;
    if (s.q == 3) sign3 = s.sign, p3 = s.pValue;
  }
  std::fprintf(f, "%.6f,%.6f,%d,%.4f,%d,%.4f,%.1f", w.dfa, w.leaders, sign1, p1, sign3, p3,
               w.seconds);
  for (const OrderExponent& o : r.orders)
    std::fprintf(f, ",%.5f,%.5f,%.5f,%d", o.zeta, o.ciLow, o.ciHigh, o.momentMayBeInfinite ? 1 : 0);
  std::fprintf(f, "\n");
  std::fflush(f);
}

// The columns of a file: a header line of names, then values.
bool readColumns(const std::string& path, std::vector<std::string>& names,
                 std::vector<std::vector<double>>& columns) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream head(line);
  for (std::string name; head >> name;)
    names.push_back(name);
  columns.assign(names.size(), {});
  while (std::getline(in, line)) {
    std::istringstream values(line);
    for (auto& c : columns) {
      double v;
      if (!(values >> v)) return false;
      c.push_back(v);
    }
  }
  return !names.empty();
}

int analyseFile(const std::string& path, int resamples) {
  std::vector<std::string> names;
  std::vector<std::vector<double>> columns;
  if (!readColumns(path, names, columns)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 2;
  }
  std::printf(
      "| series | N | magnitudes' lambda2 (95%% CI) | p fBm | p shuffled | p fGn-marginal | "
      "held | short memory | called multifractal | lambda2 of the orders (95%% CI) |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n");
  for (std::size_t c = 0; c < names.size(); ++c) {
    std::vector<double> x;
    for (double v : columns[c])
      x.push_back(std::log(v));  // log prices
    MultifractalRequest request;
    request.orders = {0.5, 1, 1.5, 2, 2.5};
    MultifractalOptions options;
    options.resamples = resamples;
    options.seed = 1 + c;
    const MultifractalResult r = analyseMultifractal(x, request, options);
    const MagnitudeResult& m = r.magnitudes;
    std::printf(
        "| %s | %zu | %.4f (%.4f to %.4f) | %.3f | %.3f | %.3f | %s | %s | %s | %.4f (%.4f to "
        "%.4f) |\n",
        names[c].c_str(), x.size(), m.lambda2, m.lambda2Low, m.lambda2High, r.nulls[0].pValue,
        r.nulls[1].pValue, r.nulls[2].pValue, r.held.empty() ? "none" : r.held.c_str(),
        m.shortMemory ? "yes" : "no", r.claimed ? "yes" : "no", r.lambda2, r.lambda2Low,
        r.lambda2High);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = 100, resamples = 50, shard = 0, shards = 1;
  std::uint64_t base = 1;
  std::string wanted = "all", rowsFile, seriesFile;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seeds")
      seeds = std::atoi(argv[i + 1]);
    else if (a == "--base")
      base = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--resamples")
      resamples = std::atoi(argv[i + 1]);
    else if (a == "--cells")
      wanted = argv[i + 1];
    else if (a == "--rows")
      rowsFile = argv[i + 1];
    else if (a == "--shard")
      std::sscanf(argv[i + 1], "%d/%d", &shard, &shards);
    else if (a == "--series")
      seriesFile = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (!seriesFile.empty()) return analyseFile(seriesFile, resamples);
  FILE* rows = rowsFile.empty() ? stdout : std::fopen(rowsFile.c_str(), "w");
  if (rows == nullptr) return 2;
  writeRowHeader(rows);
  const std::vector<Cell> all = cells();
  struct Job {
    const Cell* cell;
    std::uint64_t seed;
  };
  std::vector<Job> jobs;
  for (std::size_t c = 0; c < all.size(); ++c) {
    if (wanted != "all" && ("," + wanted + ",").find("," + all[c].name + ",") == std::string::npos)
      continue;
    for (int s = 0; s < seeds; ++s)
      jobs.push_back({&all[c], base * 1000003ull + c * 10007ull + static_cast<std::uint64_t>(s)});
  }
  // FFTW's planner is not thread-safe: shards are processes, not threads.
  for (std::size_t j = static_cast<std::size_t>(shard); j < jobs.size();
       j += static_cast<std::size_t>(shards))
    writeRow(rows, analyseOne(*jobs[j].cell, jobs[j].seed, resamples));
  if (rows != stdout) std::fclose(rows);
  return 0;
}
