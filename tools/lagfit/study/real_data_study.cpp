// The study of lagfit on series that are not the fBm its interval assumes:
// a stationary noise analysed as a walk, a walk seen through measurement
// noise, volatility clustering, and the scaling-range search on a trend, a
// cycle and a crossover. Each run draws its series here (the study's own
// Davies-Harte fGn, study_fgn.h, and the generators below), writes it as a
// column, runs the real lagfit on it as a user would (`lagfit --json --csv
// FILE --column 1` and the options of the kind), and counts what lagfit
// said: coverage of the true H by the reported interval, its width, the
// warnings by kind, and what the kind is about.
//
//   lagfit_real_data_study KIND [--hurst 0.3,0.7] [--points 1000,5000] [--seeds S]
//                          [--base B] [--jobs J] [--param P,...] [--options "..."]
//
// KIND (--param gives the kind's parameter, one cell each):
//   fgn        fractional Gaussian noise (the noise check's power)
//   fbm        fractional Brownian motion (its false alarms, the default's coverage)
//   profile    fGn analysed with --profile (coverage of its H)
//   noisy      fBm plus white noise of sd P step sds (measurement noise)
//   garch      a GARCH(1,1) walk, P = alpha/beta (e.g. 0.1/0.85), true H 0.5
//   trend      a walk plus a trend equal to it at lag 50, --lags auto
//   cycle      fBm 0.7 plus a sine of period 24 and amplitude 6, --lags auto
//   ar1        a walk of fGn 0.7 filtered by an AR(1) of phi 0.9, --lags auto
//              (the power laws k^2 and k^1.4 meet at lag 21)
//   spikes     a Gaussian walk with 50-sd spikes at 0.1 % of its points
//
// Seeds: run s of a cell draws from a stream made of B, the kind, H, N, P
// and s; tuning used B = 1, the tables in tools/lagfit/README.md B = 2.
// Runs J lagfits at once, each on one thread (--threads 1); the machine's
// other work is left the rest.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "statistics/fgn.h"
#include "tools/lagfit/study/study_fgn.h"
#include "tools/lagfit/study/study_run.h"

namespace lf = lagsf::stats;
using Json = nlohmann::json;

namespace {

std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> v;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    v.push_back(item);
  return v;
}

std::vector<double> numbers(const std::string& list) {
  std::vector<double> v;
  for (const std::string& s : items(list))
    v.push_back(std::stod(s));
  return v;
}

struct Settings {
  std::string kind;
  std::string lagfit = LAGFIT_PROGRAM;
  std::vector<double> hursts = {0.5};
  std::vector<double> lengths = {5000};
  std::vector<std::string> params = {""};
  int seeds = 100;
  std::uint64_t base = 2;
  int jobs = 4;
  std::string extra;
};

Settings settingsOf(int argc, char** argv) {
  Settings s;
  if (argc < 2) {
    std::fprintf(stderr, "usage: lagfit_real_data_study KIND [options]\n");
    std::exit(2);
  }
  s.kind = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--lagfit")
      s.lagfit = argv[i + 1];
    else if (a == "--hurst")
      s.hursts = numbers(argv[i + 1]);
    else if (a == "--points")
      s.lengths = numbers(argv[i + 1]);
    else if (a == "--seeds")
      s.seeds = std::atoi(argv[i + 1]);
    else if (a == "--base")
      s.base = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--jobs")
      s.jobs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--param")
      s.params = items(argv[i + 1]);
    else if (a == "--options")
      s.extra = argv[i + 1];
  }
  return s;
}

struct Cell {
  std::string kind, param;
  double hurst = 0.5;
  int points = 0;
};

std::uint64_t seedOf(const Settings& s, const Cell& c, int run) {
  std::uint64_t h = lf::mixBits(s.base * 0x9e3779b97f4a7c15ULL);
  for (char ch : c.kind + "/" + c.param)
    h = lf::mixBits(h ^ static_cast<unsigned char>(ch));
  h = lf::mixBits(h ^ static_cast<std::uint64_t>(std::lround(c.hurst * 1000)));
  h = lf::mixBits(h ^ static_cast<std::uint64_t>(c.points));
  return lf::mixBits(h ^ static_cast<std::uint64_t>(run));
}

std::vector<double> cumulated(const std::vector<double>& steps) {
  std::vector<double> x(steps.size() + 1, 0.0);
  for (std::size_t i = 0; i < steps.size(); ++i)
    x[i + 1] = x[i] + steps[i];
  return x;
}

// One run's series of the cell, and the true exponent it is judged by (NaN:
// none).
std::vector<double> seriesOf(const Cell& c, std::uint64_t seed, double& truth) {
  const int n = c.points;
  lf::StandardNormal normal(seed);
  truth = c.hurst;
  if (c.kind == "fgn" || c.kind == "profile")
    return lagsf::study::DaviesHarte(n, c.hurst).draw(seed);
  if (c.kind == "fbm") return cumulated(lagsf::study::DaviesHarte(n - 1, c.hurst).draw(seed));
  if (c.kind == "noisy") {
    std::vector<double> x = cumulated(lagsf::study::DaviesHarte(n - 1, c.hurst).draw(seed));
    const double sd = std::stod(c.param);
    for (double& v : x)
      v += sd * normal();
    return x;
  }
  if (c.kind == "garch") {
    const std::size_t slash = c.param.find('/');
    const double alpha = std::stod(c.param.substr(0, slash));
    const double beta = std::stod(c.param.substr(slash + 1));
    const double omega = 1.0 - alpha - beta;  // unit unconditional variance
    double variance = 1.0, step = 0.0;
    std::vector<double> steps(static_cast<std::size_t>(n - 1));
    for (int i = -1000; i < n - 1; ++i) {  // 1,000 steps to forget the start
      variance = omega + alpha * step * step + beta * variance;
      step = std::sqrt(variance) * normal();
      if (i >= 0) steps[static_cast<std::size_t>(i)] = step;
    }
    truth = 0.5;
    return cumulated(steps);
  }
  if (c.kind == "trend") {
    std::vector<double> steps(static_cast<std::size_t>(n - 1));
    for (double& v : steps)
      v = normal();
    std::vector<double> x = cumulated(steps);
    const double slope = 1.0 / std::sqrt(50.0);  // (slope k)^2 = k at k = 50
    for (int i = 0; i < n; ++i)
      x[i] += slope * i;
    truth = NAN;
    return x;
  }
  if (c.kind == "cycle") {
    std::vector<double> x = cumulated(lagsf::study::DaviesHarte(n - 1, 0.7).draw(seed));
    const double phase = 2 * M_PI * (static_cast<double>(seed % 100000) / 100000.0);
    for (int i = 0; i < n; ++i)
      x[i] += 6.0 * std::sin(2 * M_PI * i / 24.0 + phase);
    truth = NAN;
    return x;
  }
  if (c.kind == "ar1") {
    const std::vector<double> e = lagsf::study::DaviesHarte(n - 1, 0.7).draw(seed);
    std::vector<double> u(e.size());
    double prev = 0.0;
    for (std::size_t i = 0; i < e.size(); ++i)
      u[i] = prev = 0.9 * prev + e[i];
    truth = NAN;
    return cumulated(u);
  }
  if (c.kind == "spikes") {
    std::vector<double> steps(static_cast<std::size_t>(n - 1));
    for (double& v : steps)
      v = normal();
    std::vector<double> x = cumulated(steps);
    const int count = std::max(1, n / 1000);
    for (int j = 0; j < count; ++j) {
      const std::size_t at =
          static_cast<std::size_t>(lf::mixBits(seed + j) % static_cast<std::uint64_t>(n));
      x[at] += (j % 2 == 0 ? 50.0 : -50.0);
    }
    truth = 0.5;
    return x;
  }
  std::fprintf(stderr, "lagfit_real_data_study: no kind %s\n", c.kind.c_str());
  std::exit(2);
}

std::string optionsOf(const Cell& c) {
  if (c.kind == "profile") return "--profile";
  if (c.kind == "trend" || c.kind == "cycle" || c.kind == "ar1") return "--lags auto";
  return "";
}

void writeColumn(const std::string& path, const std::vector<double>& x) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string text;
  char line[40];
  for (double v : x) {
    std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(static_cast<float>(v)));
    text += line;
  }
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string run(const std::string& command) {
  return lagsf::study::commandOutput(command);
}

// A share with its 95 % Wilson band, "97 % (92-99)".
std::string share(int k, int n) {
  if (n == 0) return "-";
  const double z = 1.96, p = static_cast<double>(k) / n;
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4.0 * n * n)) / (1 + z * z / n);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f %% (%.0f-%.0f)", 100 * p, 100 * std::max(0.0, centre - half),
                100 * std::min(1.0, centre + half));
  return buf;
}

struct Tally {
  int runs = 0, failed = 0, covered = 0, withInterval = 0;
  std::vector<double> widths, estimates;
  std::map<std::string, int> kinds;  // runs with a warning of each kind
  int warned = 0;
  // What the kind is about.
  int coveredOrWarned = 0, missed = 0, missedWarned = 0;  // measurement noise
  int correctedCovered = 0, corrected = 0;                // the H that accounts for the floor
  std::vector<double> correctedWidths;
  int crossoverNear = 0, crossovers = 0, farOnly = 0, cycleNamed = 0, cycleNear = 0;
  std::vector<double> crossoverLags, periods;
  std::map<std::string, int> ranges;
};

void tally(Tally& t, const std::string& out, const Cell& c, double truth) {
  Json j;
  try {
    j = Json::parse(out);
  } catch (const std::exception&) {
    ++t.failed;
    return;
  }
  ++t.runs;
  std::map<std::string, bool> seen;
  for (const Json& w : j["warnings"])
    seen[w["kind"].get<std::string>()] = true;
  for (const auto& [kind, yes] : seen)
    t.kinds[kind] += yes;
  t.warned += !seen.empty();
  const bool interval = j["hurst_ci"].is_array();
  bool covered = false;
  if (interval && std::isfinite(truth)) {
    ++t.withInterval;
    const double lo = j["hurst_ci"][0].get<double>(), hi = j["hurst_ci"][1].get<double>();
    covered = lo <= truth && truth <= hi;
    t.covered += covered;
    t.widths.push_back(hi - lo);
    t.estimates.push_back(j["hurst"].get<double>());
    if (!covered) {
      ++t.missed;
      t.missedWarned += !seen.empty() && !(seen.size() == 1 && seen.count("line"));
    }
  }
  if (j.contains("measurement_noise") && j["measurement_noise"].is_object() &&
      j["measurement_noise"]["hurst_ci"].is_array() && std::isfinite(truth)) {
    const Json& m = j["measurement_noise"];
    ++t.corrected;
    const double lo = m["hurst_ci"][0].get<double>(), hi = m["hurst_ci"][1].get<double>();
    t.correctedCovered += lo <= truth && truth <= hi;
    t.correctedWidths.push_back(hi - lo);
  }
  if (j["scaling_range"].is_array()) {
    const int a = j["scaling_range"][0].get<int>(), b = j["scaling_range"][1].get<int>();
    t.ranges[std::to_string(a) + ":" + std::to_string(b)]++;
    const bool crossover = j["crossover"].is_object();
    if (crossover) {
      const double lag = j["crossover"]["lag"].get<double>();
      ++t.crossovers;
      t.crossoverLags.push_back(lag);
      const double at = c.kind == "ar1" ? 21.0 : c.kind == "trend" ? 50.0 : NAN;
      t.crossoverNear += std::isfinite(at) && lag >= at / 2 && lag <= at * 2;
    }
    // The trend's side alone: a range that starts past the crossover with
    // nothing reported below it.
    if (c.kind == "trend" && a >= 50 && !crossover) ++t.farOnly;
  }
  if (j.contains("cycle") && j["cycle"].is_object() && j["cycle"]["warns"].get<bool>()) {
    ++t.cycleNamed;
    const double period = j["cycle"]["period"].get<double>();
    t.periods.push_back(period);
    t.cycleNear += period >= 24 / 1.25 && period <= 24 * 1.25;
  }
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double e : v)
    s += e;
  return v.empty() ? NAN : s / static_cast<double>(v.size());
}

double quantile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double at = p * static_cast<double>(v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(at);
  return i + 1 < v.size() ? v[i] + (at - i) * (v[i + 1] - v[i]) : v[i];
}

std::string kindsText(const Tally& t) {
  std::string s;
  for (const auto& [name, count] : t.kinds)
    s += (s.empty() ? "" : ", ") + name + " " + std::to_string(count);
  return s.empty() ? "none" : s;
}

void printRow(const Cell& c, const Tally& t) {
  std::printf("| %s | %s | %.2f | %d | %d |", c.kind.c_str(),
              c.param.empty() ? "-" : c.param.c_str(), c.hurst, c.points, t.runs);
  if (c.kind == "fgn") {
    std::printf(" %s | %s |",
                share(t.kinds.count("noise") ? t.kinds.at("noise") : 0, t.runs).c_str(),
                kindsText(t).c_str());
  } else if (c.kind == "trend" || c.kind == "cycle" || c.kind == "ar1") {
    std::string top;
    std::vector<std::pair<int, std::string>> sorted;
    for (const auto& [r, count] : t.ranges)
      sorted.emplace_back(count, r);
    std::sort(sorted.rbegin(), sorted.rend());
    for (std::size_t i = 0; i < sorted.size() && i < 3; ++i)
      top += (i ? ", " : "") + sorted[i].second + " (" + std::to_string(sorted[i].first) + ")";
    std::printf(" %s | %s | %.1f, %.1f, %.1f | %s | %s | %d | %s | %s |",
                share(t.crossovers, t.runs).c_str(), share(t.crossoverNear, t.runs).c_str(),
                quantile(t.crossoverLags, 0.25), quantile(t.crossoverLags, 0.5),
                quantile(t.crossoverLags, 0.75), share(t.cycleNamed, t.runs).c_str(),
                share(t.cycleNear, t.runs).c_str(), t.farOnly, top.c_str(), kindsText(t).c_str());
  } else {
    double var = 0;
    const double m = mean(t.estimates);
    for (double e : t.estimates)
      var += (e - m) * (e - m);
    const double sd = t.estimates.size() > 1 ? std::sqrt(var / (t.estimates.size() - 1)) : NAN;
    std::printf(" %s | %.4f | %.4f | %+.4f | %s | %s |", share(t.covered, t.withInterval).c_str(),
                mean(t.widths), sd, m - c.hurst, kindsText(t).c_str(),
                share(t.missedWarned, t.missed).c_str());
    if (c.kind == "noisy")
      std::printf(" %s | %.4f |", share(t.correctedCovered, t.corrected).c_str(),
                  mean(t.correctedWidths));
  }
  if (t.failed) std::printf(" (%d runs failed)", t.failed);
  std::printf("\n");
  std::fflush(stdout);
}

void printHeader(const std::string& kind) {
  std::printf("| kind | param | H | N | runs |");
  if (kind == "fgn") {
    std::printf(" noise warning | warnings by kind |\n|---|---|---|---|---|---|---|\n");
  } else if (kind == "trend" || kind == "cycle" || kind == "ar1") {
    std::printf(
        " crossover | within 2x | crossover quartiles | cycle named | period within 25 %% | far "
        "side only | ranges (runs) | warnings "
        "|\n|---|---|---|---|---|---|---|---|---|---|---|---|---|"
        "---|\n");
  } else {
    std::printf(
        " coverage | mean width | sd of H | bias | warnings by kind | missed and warned |%s\n",
        kind == "noisy" ? " floor's H covers | its width |" : "");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|%s\n",
                kind == "noisy" ? "---|---|" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = settingsOf(argc, argv);
  char folder[] = "/tmp/lagfit-real-data-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  printHeader(settings.kind);
  for (double nd : settings.lengths) {
    for (double h : settings.hursts) {
      for (const std::string& param : settings.params) {
        const Cell cell{settings.kind, param, h, static_cast<int>(nd)};
        Tally t;
        for (int first = 0; first < settings.seeds; first += settings.jobs) {
          const int batch = std::min(settings.jobs, settings.seeds - first);
          std::vector<std::string> outs(static_cast<std::size_t>(batch));
          std::vector<double> truths(static_cast<std::size_t>(batch));
          std::vector<std::string> files;
          for (int b = 0; b < batch; ++b) {
            const std::vector<double> x =
                seriesOf(cell, seedOf(settings, cell, first + b), truths[b]);
            files.push_back(std::string(folder) + "/run" + std::to_string(b) + ".csv");
            writeColumn(files.back(), x);
          }
          std::vector<std::thread> threads;
          threads.reserve(static_cast<std::size_t>(batch));
          for (int b = 0; b < batch; ++b) {
            threads.emplace_back([&, b] {
              outs[b] =
                  run("'" + settings.lagfit + "' --json --threads 1 --csv '" + files[b] +
                      "' --column 1 " + optionsOf(cell) + " " + settings.extra + " 2>/dev/null");
            });
          }
          for (std::thread& th : threads)
            th.join();
          for (int b = 0; b < batch; ++b)
            tally(t, outs[b], cell, truths[b]);
        }
        printRow(cell, t);
      }
    }
  }
  for (int b = 0; b < settings.jobs; ++b)
    std::remove((std::string(folder) + "/run" + std::to_string(b) + ".csv").c_str());
  ::rmdir(folder);
  return 0;
}
