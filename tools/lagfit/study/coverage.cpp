// The coverage study of lagfit's default interval: exact fractional Brownian
// motion of known H (circulant embedding), its table as lagfit --csv makes
// it (lagsf's kernel and list output field up to 50,000 values, sums in
// double precision beyond), then the real lagfit program run as a user runs
// it, `lagfit --json --points N TABLE` and nothing else; the study counts how
// often the reported 95 % interval of H holds the true H, how wide it is
// against the real spread of the estimate over the seeds, how many intervals
// have no width, and how often a warning is given.
//
//   lagfit_coverage [--lagfit PATH] [--seeds S] [--hurst 0.2,0.5] [--points 2000,20000]
//                   [--options "--lags 1:1000"] [--generator sampler|davies-harte]
//
// --options passes more options to lagfit, to compare other settings with
// the default (the coverage claim is for the default alone). --generator
// davies-harte draws the series from the study's own generator
// (study_fgn.h: another embedding, transform, random numbers and covariance
// formula than the sampler the interval simulates with); the default is that
// sampler, as the tables made before it were.
//
// Seeds are fixed: seed s of the cell (H, N) draws from
// 1,000,003 * round(1000 H) + 7 * N + s, so a rerun gives the same table.
// Prints one markdown row per cell. Not a test: it runs for many minutes (a
// test runs two seeds of one small cell, to keep its reading of lagfit's
// JSON, compact or spaced, in step with the program).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "statistics/fgn.h"
#include "statistics/resample_sums.h"
#include "textio/list_field.h"
#include "tools/lagfit/study/study_fgn.h"
#include "tools/lagfit/study/study_run.h"

namespace lf = lagsf::stats;

namespace {

std::vector<double> numbers(const std::string& list) {
  std::vector<double> v;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    v.push_back(std::stod(item));
  return v;
}

std::string field(float value) {
  const auto f = lagsf::formatListReal(value);
  return std::string(f.data(), f.size());
}

// The table lagfit --csv makes of this series: every lag up to 1000 (or
// N - 1), lagsf's own up to the length lagsf takes and in double precision
// beyond (resample_sums.h).
std::string tableOf(const std::vector<double>& series) {
  const int last = std::min<int>(1000, static_cast<int>(series.size()) - 1);
  std::vector<float> sums;
  lf::fitRangeLagSums(series, last, sums);
  std::string out;
  for (int k = 1; k <= last; ++k) {
    out += field(static_cast<float>(std::log(static_cast<double>(k))));
    out += field(static_cast<float>(std::log(static_cast<double>(sums[k - 1]))));
    out += "\r\n";
  }
  return out;
}

std::string run(const std::string& command) {
  return lagsf::study::commandOutput(command);
}

struct Cell {
  int covered = 0, warned = 0, runs = 0, failed = 0, zeroWidth = 0;
  std::map<std::string, int> kinds;  // runs with a warning of each kind
  std::vector<double> estimates, widths;
};

struct Settings {
  std::string lagfit = LAGFIT_PROGRAM;
  int seeds = 100;
  std::vector<double> hursts = {0.2, 0.35, 0.5, 0.65, 0.8};
  std::vector<double> lengths = {2000, 20000};
  std::string extra;  // more options for lagfit
  // "sampler": the interval's own circulant-embedding sampler (fgn.h);
  // "davies-harte": the study's independent generator (study_fgn.h).
  std::string generator = "sampler";
};

Settings settingsOf(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--lagfit")
      s.lagfit = argv[i + 1];
    else if (a == "--seeds")
      s.seeds = std::atoi(argv[i + 1]);
    else if (a == "--hurst")
      s.hursts = numbers(argv[i + 1]);
    else if (a == "--points")
      s.lengths = numbers(argv[i + 1]);
    else if (a == "--options")
      s.extra = argv[i + 1];
    else if (a == "--generator")
      s.generator = argv[i + 1];
  }
  return s;
}

// The seed of seed s of the cell (H, N).
std::uint64_t seedOf(double h, int n, int s) {
  return 1000003ULL * static_cast<std::uint64_t>(std::lround(1000 * h)) +
         7ULL * static_cast<std::uint64_t>(n) + static_cast<std::uint64_t>(s);
}

// Seed s of the cell (H, N): its fBm of n points (the first 0), from either
// generator.
class Walks {
 public:
  Walks(const std::string& generator, int n, double h) : n_(n), h_(h) {
    if (generator == "davies-harte")
      independent_ = std::make_unique<lagsf::study::DaviesHarte>(n - 1, h);
    else
      sampler_ = std::make_unique<lf::FgnSampler>(n - 1, h);
  }
  std::vector<double> walk(int s) {
    std::vector<double> steps;
    if (independent_) {
      steps = independent_->draw(seedOf(h_, n_, s));
    } else {
      lf::StandardNormal normal(seedOf(h_, n_, s));
      steps.resize(static_cast<std::size_t>(n_ - 1));
      std::vector<double> other(steps.size());
      sampler_->drawPair(normal, steps, other);
    }
    std::vector<double> series(static_cast<std::size_t>(n_), 0.0);
    for (int i = 1; i < n_; ++i)
      series[i] = series[i - 1] + steps[i - 1];
    return series;
  }

 private:
  int n_;
  double h_;
  std::unique_ptr<lf::FgnSampler> sampler_;
  std::unique_ptr<lagsf::study::DaviesHarte> independent_;
};

// What one run of lagfit said, read from its JSON: its estimate and
// interval of H, its warnings; a run whose JSON has neither counts as
// failed.
void tally(Cell& cell, const std::string& out, double h) {
  static const std::regex hurst("\"hurst\": ?([-0-9.e]+)");
  static const std::regex interval("\"hurst_ci\": ?\\[([-0-9.e]+), ?([-0-9.e]+)\\]");
  std::smatch m, c;
  if (!std::regex_search(out, m, hurst) || !std::regex_search(out, c, interval)) {
    ++cell.failed;
    return;
  }
  const double est = std::stod(m[1]), lo = std::stod(c[1]), hi = std::stod(c[2]);
  ++cell.runs;
  cell.covered += lo <= h && h <= hi;
  cell.warned += !std::regex_search(out, std::regex("\"warnings\": ?\\[\\]"));
  const std::regex kind("\"kind\": ?\"([a-z]+)\"");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kind); it != std::sregex_iterator();
       ++it)
    ++cell.kinds[(*it)[1]];
  cell.estimates.push_back(est);
  cell.widths.push_back(hi - lo);
  cell.zeroWidth += !(hi - lo > 1e-9);
}

// The cell's row: coverage, mean width against the spread of the estimate,
// bias, RMSE and the warnings by kind.
void printRow(int n, double h, const Cell& cell) {
  double mean = 0, width = 0, sq = 0;
  for (double e : cell.estimates)
    mean += e;
  mean /= cell.runs;
  for (double w : cell.widths)
    width += w;
  width /= cell.runs;
  double var = 0;
  for (double e : cell.estimates) {
    var += (e - mean) * (e - mean);
    sq += (e - h) * (e - h);
  }
  const double sd = std::sqrt(var / (cell.runs - 1));
  std::string kinds;
  for (const auto& [name, count] : cell.kinds)
    kinds += (kinds.empty() ? " (" : ", ") + name + " " + std::to_string(count);
  if (!kinds.empty()) kinds += ")";
  std::printf("| %d | %.2f | %d | %.0f %% | %.4f | %.4f | %.2f | %+.4f | %.4f | %d | %d%s%s |\n", n,
              h, cell.runs, 100.0 * cell.covered / cell.runs, width, sd, width / (2 * 1.96 * sd),
              mean - h, std::sqrt(sq / cell.runs), cell.zeroWidth, cell.warned, kinds.c_str(),
              cell.failed ? (" (" + std::to_string(cell.failed) + " runs failed)").c_str() : "");
  std::fflush(stdout);
}

// The cell (H, N): each seed's table written to `table` and read by lagfit.
Cell runCell(const Settings& settings, int n, double h, const std::string& table) {
  Cell cell;
  Walks walks(settings.generator, n, h);
  for (int s = 1; s <= settings.seeds; ++s) {
    const std::vector<double> series = walks.walk(s);
    FILE* f = std::fopen(table.c_str(), "wb");
    const std::string bytes = tableOf(series);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    tally(cell,
          run("'" + settings.lagfit + "' --json --points " + std::to_string(n) + " " +
              settings.extra + " '" + table + "'"),
          h);
  }
  return cell;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = settingsOf(argc, argv);
  char folder[] = "/tmp/lagfit-coverage-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const std::string table = std::string(folder) + "/fbm.table";
  std::printf(
      "| N | H | seeds | coverage | mean width | sd of estimate | width / (2 x 1.96 sd) "
      "| bias | RMSE | zero width | warned |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (double nd : settings.lengths) {
    const int n = static_cast<int>(nd);
    for (double h : settings.hursts)
      printRow(n, h, runCell(settings, n, h, table));
  }
  std::remove(table.c_str());
  ::rmdir(folder);
  return 0;
}
