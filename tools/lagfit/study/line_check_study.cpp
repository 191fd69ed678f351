// The line-check study: false alarms on exact fBm, power on the alternatives,
// crossover accuracy of the scaling-range finder and the coverage of the
// slope interval over a range chosen from the data. Seeded and rerunnable:
//   study <part> <seed base> <seed scale> [level]
// part: null | power | crossover | coverage | all. Tune with one seed base,
// report with another: the seeds of the two never meet (base * 1e6 + i).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "statistics/line_check.h"
#include "statistics/scaling_range.h"
#include "statistics/tail_check.h"
#include "tools/lagfit/study/study_series.h"

using namespace study;
namespace ls = lagsf::stats;

namespace {

// Curves drawn for each series in the false-alarm and power studies, and for each call of the
// source the range finder gets. With 200 sorted slopes, the quantile positions in verdictOf are
// 0.975 * 199, cut to 194, and 0.025 * 199, cut to 4.
constexpr int kResamples = 200;
// Set by main before a study starts. It goes to the checker through checkOptions and is also
// compared with the single p-values in verdictOf, so the combined and the separate columns refer
// to one level.
double gLevel = 0.03;
// Overrides for tuning runs (environment): LC_DEGREE, LC_WINDOW, LC_TAIL_Z,
// and LC_ONLY (comma-separated alternative numbers, from 1).
double envOr(const char* name, double fallback) {
  // Only an unset variable gives the fallback. One that is set to text without a number gives 0,
  // since that is what atof returns.
  const char* v = std::getenv(name);
  return v ? std::atof(v) : fallback;
}
// Whether `value` is in the comma-separated list of environment variable
// `name` (every value when it is not set).
bool listed(const char* name, int value) {
  const char* v = std::getenv(name);
  if (!v) return true;
  // Commas on both ends of the list and of the number make only whole entries match: 1 is looked
  // up as ",1," and is not found in ",11,12,". A blank after a comma in the variable prevents a
  // match.
  std::string list = ",";
  list += v;
  list += ',';
  std::string needle = ",";
  needle += std::to_string(value);
  needle += ',';
  return list.find(needle) != std::string::npos;
}
bool selected(int index) {
  return listed("LC_ONLY", index);
}
// Starts from the library's defaults, so an unset variable leaves its option as it was. The
// switches travel through a double: 0 turns one off and another number turns it on.
ls::LineCheckOptions checkOptions() {
  ls::LineCheckOptions o;
  o.level = gLevel;
  o.degree = static_cast<int>(envOr("LC_DEGREE", o.degree));
  o.window = envOr("LC_WINDOW", o.window);
  o.spacingWeights = envOr("LC_SPACING", o.spacingWeights) != 0;
  o.useQuadratic = envOr("LC_QUAD", o.useQuadratic) != 0;
  o.glsPoints = static_cast<int>(envOr("LC_GLS", o.glsPoints));
  o.usePolynomial = envOr("LC_POLY", o.usePolynomial) != 0;
  o.useLocalSlope = envOr("LC_SLOPE", o.useLocalSlope) != 0;
  return o;
}
std::uint64_t gBase = 1;

// fBm resample curves (ordinates of lags 1..lastLag) of n points at H.
std::vector<std::vector<double>> resampleCurves(int n, double hurst, int lastLag, Random& random) {
  // A walk of n points has n - 1 increments. The sampler is built once here and serves all the
  // draws below.
  FgnSampler sampler(n - 1, hurst);
  std::vector<std::vector<double>> out;
  std::vector<double> a, b, x(n);
  // Each draw yields two increment series and both are used, so 200 curves take 100 draws.
  while (static_cast<int>(out.size()) < kResamples) {
    sampler.drawPair(random, a, b);
    for (const auto* s : {&a, &b}) {
      // The buffer x is reused between paths. Resetting its first value is enough, because the
      // running sum overwrites the rest.
      x[0] = 0;
      for (int i = 1; i < n; ++i)
        x[i] = x[i - 1] + (*s)[i - 1];
      out.push_back(ordinates(x, lastLag));
    }
  }
  // Curves arrive in pairs, so an odd kResamples would leave one too many; this trims it.
  out.resize(kResamples);
  return out;
}

// What the checks said of one series. verdictOf fills it by position, so the order of the fields
// must match its return statement. The three single tests and rawEdge are reported in their own
// columns but do not count in any().
struct Verdict {
  bool combined, quadratic, polynomial, localSlope, edge, tails, rawEdge;
  bool any() const { return combined || edge || tails; }
};

// The checks lagfit would make of one series over its default range.
Verdict verdictOf(const std::vector<double>& series, Random& random) {
  const int n = static_cast<int>(series.size());
  // A twentieth of the length, at most 100 lags: 1000 points give 50, and 5000 points give 100
  // rather than 250. At least two lags are needed, or sxx below is zero.
  const int last = std::min(100, n / 20);
  const std::vector<double> y = ordinates(series, last);
  std::vector<double> x(last);
  for (int k = 1; k <= last; ++k)
    x[k - 1] = std::log(static_cast<double>(k));
  double mx = 0, my = 0;
  for (int i = 0; i < last; ++i)
    mx += x[i] / last, my += y[i] / last;
  double sxx = 0, sxy = 0;
  for (int i = 0; i < last; ++i)
    sxx += (x[i] - mx) * (x[i] - mx), sxy += (x[i] - mx) * (y[i] - my);
  const double slope = sxy / sxx;
  // The ordinates rise with slope 2H against log lag, hence the half. The clamp keeps H inside (0,
  // 1) for the sampler: a slope of 2.1 is resampled at 0.99, not 1.05.
  const double hurst = std::clamp(slope / 2, 0.01, 0.99);
  // The resamples continue the generator that made the series, so the seed of a run fixes both.
  const auto res = resampleCurves(n, hurst, last, random);
  const ls::LineCheckOptions o = checkOptions();
  const ls::LineCheck c = ls::checkLine(x, y, res, o);
  std::vector<double> inc(n - 1);
  for (int i = 1; i < n; ++i)
    inc[i - 1] = series[i] - series[i - 1];
  // The edge warning, calibrated: the slope's basic parametric-bootstrap
  // interval lies wholly below 0.1 or above 1.9 (the raw slope past them is
  // common on fBm of H 0.9 at small N).
  std::vector<double> rs;
  // Refits the line to each resampled curve. The lags are the same as for the data, so mx and sxx
  // carry over and only the mean and the cross products of the ordinates are new.
  for (const auto& r : res) {
    double my2 = 0, sxy2 = 0;
    for (int i = 0; i < last; ++i)
      my2 += r[i] / last;
    for (int i = 0; i < last; ++i)
      sxy2 += (x[i] - mx) * (r[i] - my2);
    rs.push_back(sxy2 / sxx);
  }
  std::sort(rs.begin(), rs.end());
  // A resampled slope's error is measured from 2 * hurst, the value it was drawn at, which differs
  // from slope when the clamp acted. The upper quantile gives the lower limit: with slope 1.8, H
  // 0.9 and an upper quantile of 1.95, the error is 0.15 and the limit 1.65.
  const double ciLow = slope - (rs[static_cast<std::size_t>(0.975 * (rs.size() - 1))] - 2 * hurst);
  const double ciHigh = slope - (rs[static_cast<std::size_t>(0.025 * (rs.size() - 1))] - 2 * hurst);
  const bool edge = ciHigh < 0.1 || ciLow > 1.9;
  const bool rawEdge = slope < 0.1 || slope > 1.9;  // today's rule, for comparison
  // The tail check takes the increments, not the walk itself.
  const ls::TailCheck t = ls::checkTails(inc, envOr("LC_TAIL_Z", 1.0));
  return {c.warns,
          c.pQuadratic <= gLevel,
          c.pPolynomial <= gLevel,
          c.pLocalSlope <= gLevel,
          edge,
          t.warns,
          rawEdge};
}

// Counts over the runs of one table row. A series that trips several checks adds to each of their
// columns but once to any, so the columns need not sum to it.
struct Tally {
  int runs = 0, combined = 0, quadratic = 0, polynomial = 0, localSlope = 0, edge = 0, tails = 0,
      any = 0, rawEdge = 0;
  void add(const Verdict& v) {
    ++runs;
    combined += v.combined;
    quadratic += v.quadratic;
    polynomial += v.polynomial;
    localSlope += v.localSlope;
    edge += v.edge;
    tails += v.tails;
    any += v.any();
    rawEdge += v.rawEdge;
  }
};

void printHeader() {
  std::printf("%-40s %6s %5s | %7s %7s %7s %7s %6s %6s | %7s | %8s\n", "series", "N", "runs",
              "check", "quad", "poly", "slope", "edge", "tails", "ANY", "old edge");
}

void printRow(const std::string& name, int n, const Tally& t) {
  auto f = [&](int c) { return 100.0 * c / t.runs; };
  std::printf(
      "%-40s %6d %5d | %6.1f%% %6.1f%% %6.1f%% %6.1f%% %5.1f%% %5.1f%% | %6.1f%% | %7.1f%%\n",
      name.c_str(), n, t.runs, f(t.combined), f(t.quadratic), f(t.polynomial), f(t.localSlope),
      f(t.edge), f(t.tails), f(t.any), f(t.rawEdge));
  // Shows each row as soon as it is done, also when the output goes to a file or a pipe.
  std::fflush(stdout);
}

std::uint64_t seedOf(int stream, int i) {
  return gBase * 1000000ULL + stream * 10000ULL + i;
}

void nullStudy(double scale) {
  std::printf("\n== False alarms on exact fBm (level %.3f, R = %d) ==\n", gLevel, kResamples);
  printHeader();
  int stream = 0;
  for (int n : {1000, 5000, 50000}) {
    // A length skipped here does not advance stream. With LC_NS=5000 that length uses streams 1 to
    // 5, while in a full run it uses 6 to 10, so its series differ.
    if (!listed("LC_NS", n)) continue;
    // At scale 1 this is 400, 200 and 40 seeds for the three lengths; a scale of 0.5 halves them.
    const int seeds = static_cast<int>(scale * (n == 1000 ? 400 : n == 5000 ? 200 : 40));
    for (double h : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      ++stream;
      Tally t;
      for (int i = 0; i < seeds; ++i) {
        Random random(seedOf(stream, i));
        const auto x = fbm(n, h, random);
        t.add(verdictOf(x, random));
      }
      char name[64];
      std::snprintf(name, sizeof name, "fBm H %.1f", h);
      printRow(name, n, t);
    }
  }
}

// One row of the power study. The length is held twice, here for the printed row and inside the
// closure that makes the series, so the two must be kept equal.
struct Alternative {
  std::string name;
  int n;
  std::function<std::vector<double>(Random&)> make;
};

// The alternatives that take more than one generator: a cycle, a walk or
// noise with something added.
std::vector<double> driftingSineWithNoise(int n, Random& r) {
  auto x = driftingSine(n, 132, 0.05, r);
  addNoise(x, 0.3, r);
  return x;
}

// Noise of the cycle's own variance.
std::vector<double> cycleWithEqualNoise(int n, Random& r) {
  auto x = quasiCycle(n, 60, 0.99, r);
  // Mean square about zero, without subtracting a mean; its root is the sd of the noise added.
  double s = 0;
  for (double v : x)
    s += v * v / n;
  addNoise(x, std::sqrt(s), r);
  return x;
}

std::vector<double> walkWithNoise(int n, Random& r) {
  auto x = randomWalk(n, r);
  // Noise of sd 3 adds 2 * 9 = 18 to the mean squared increment at every lag, and a walk of unit
  // steps adds k at lag k. The two are equal at lag 18, the true crossover that crossoverStudy
  // measures against.
  addNoise(x, 3, r);
  return x;
}

// A trend as large as the noise's increments at lag 10.
std::vector<double> noiseWithTrend(int n, Random& r) {
  std::vector<double> x(n);
  // Over 10 steps the trend moves by sqrt(2), whose square is 2, the mean squared increment of
  // white noise of sd 1.
  for (int t = 0; t < n; ++t)
    x[t] = std::sqrt(2.0) / 10 * t;
  addNoise(x, 1, r);
  return x;
}

// A trend as large as the walk's increments at lag 100.
std::vector<double> walkWithTrend(int n, Random& r) {
  auto x = randomWalk(n, r);
  // Over 100 steps the trend moves by 10, whose square, 100, is the variance of a unit-step walk's
  // increment at lag 100.
  for (int t = 0; t < n; ++t)
    x[t] += 0.1 * t;
  return x;
}

// A walk and an fBm of H 0.85 whose increments equal it at lag 10.
std::vector<double> walkIntoFbm(int n, Random& r) {
  auto x = randomWalk(n, r);
  const auto b = fbm(n, 0.85, r);
  // At lag 10 the fBm's squared increment is 10^(2 * 0.85) = 10^1.7. Times c^2 = 10^-0.7 this is
  // 10, the walk's own value there.
  const double c = std::sqrt(std::pow(10.0, -0.7));
  for (int t = 0; t < n; ++t)
    x[t] += c * b[t];
  return x;
}

std::vector<double> slowSineWithNoise(int n, Random& r) {
  auto x = driftingSine(n, 500, 0.0, r);
  // Scaled before the noise is added, so the noise keeps its sd of 1.
  for (double& v : x)
    v *= 2;
  addNoise(x, 1, r);
  return x;
}

// The position in this list is the number LC_ONLY takes and also picks the seeds, so a new entry
// in the middle renumbers and reseeds those after it. The closures copy n and large, as they are
// called after this function has returned.
std::vector<Alternative> alternatives() {
  const int n = 5000, large = 20000;
  return {
      {"AR(2) cycle, period 60, r 0.99", n, [=](Random& r) { return quasiCycle(n, 60, 0.99, r); }},
      {"AR(2) cycle, period 132, r 0.995", n,
       [=](Random& r) { return quasiCycle(n, 132, 0.995, r); }},
      {"sine 132, phase drift 0.05 + noise 0.3", n,
       [=](Random& r) { return driftingSineWithNoise(n, r); }},
      {"AR(2) period 60 + equal white noise", n,
       [=](Random& r) { return cycleWithEqualNoise(n, r); }},
      {"Poisson counts, mean 20 x (1+0.5 sin 60)", n,
       [=](Random& r) { return poissonCycle(n, 20, 0.5, 60, r); }},
      {"Ornstein-Uhlenbeck, tau 20", n, [=](Random& r) { return ornsteinUhlenbeck(n, 20, r); }},
      {"random walk + white noise sd 3", n, [=](Random& r) { return walkWithNoise(n, r); }},
      {"white noise + trend (equal at lag 10)", n, [=](Random& r) { return noiseWithTrend(n, r); }},
      {"random walk + trend (equal at lag 100)", n, [=](Random& r) { return walkWithTrend(n, r); }},
      {"random walk -> fBm H 0.85 at lag 10", n, [=](Random& r) { return walkIntoFbm(n, r); }},
      {"slow sine (period 500, amp 2) + noise", n,
       [=](Random& r) { return slowSineWithNoise(n, r); }},
      {"alpha-stable walk, alpha 1.5", n, [=](Random& r) { return stableWalk(n, 1.5, r); }},
      // The two gentlest bends again at a larger N, to show how power grows.
      {"random walk + trend (equal at lag 100)", large,
       [=](Random& r) { return walkWithTrend(large, r); }},
      {"random walk -> fBm H 0.85 at lag 10", large,
       [=](Random& r) { return walkIntoFbm(large, r); }},
  };
}

void powerStudy(double scale) {
  std::printf("\n== Power on the alternatives (level %.3f, R = %d) ==\n", gLevel, kResamples);
  printHeader();
  int stream = 100;
  const int seeds = static_cast<int>(scale * 100);
  for (const auto& a : alternatives()) {
    ++stream;
    // Tested after stream has moved on, so an alternative run alone gets the same seeds as in the
    // full table.
    if (!selected(stream - 100)) continue;
    Tally t;
    for (int i = 0; i < seeds; ++i) {
      Random random(seedOf(stream, i));
      t.add(verdictOf(a.make(random), random));
    }
    printRow(a.name, a.n, t);
  }
}

// The returned source keeps a reference to random, which must outlive it, and each call draws
// further from that generator. Its second argument is ignored: a call gives kResamples curves.
ls::ResampleSource sourceFor(int n, int lastLag, Random& random) {
  return [n, lastLag, &random](double h, int) { return resampleCurves(n, h, lastLag, random); };
}

void crossoverStudy(double scale) {
  // Lags up to 250 here, without the cap of 100 that verdictOf applies, which leaves room on both
  // sides of the crossover at 18.
  const int n = 5000, last = n / 20;
  const int seeds = static_cast<int>(scale * 100);
  std::printf(
      "\n== Crossover: random walk + white noise sd 3 (true 18), N %d, lags 1..%d, %d seeds ==\n",
      n, last, seeds);
  int within = 0, found = 0, covered = 0, whole = 0;
  std::vector<double> all;
  for (int i = 0; i < seeds; ++i) {
    Random random(seedOf(300, i));
    const auto x = walkWithNoise(n, random);
    const auto y = ordinates(x, last);
    ls::ScalingRangeOptions o;
    o.check = checkOptions();
    const auto s = ls::findScalingRange(y, sourceFor(n, last, random), o);
    if (s.wholeRangeIsLine) ++whole;
    if (s.crossover) {
      ++found;
      const double c = *s.crossover;
      all.push_back(c);
      // Within a factor of two of the true 18. The share printed below is taken over all seeds, so
      // a run that reports no crossover counts as a miss.
      if (c >= 9 && c <= 36) ++within;
      if (s.crossoverLow && *s.crossoverLow <= 18 && 18 <= *s.crossoverHigh) ++covered;
    }
    if (i < 5) {
      std::printf("  seed %d: range %d..%d slope %.3f [%.3f, %.3f]", i, s.range.firstLag,
                  s.range.lastLag, s.range.slope, s.range.slopeLow, s.range.slopeHigh);
      if (s.other)
        std::printf("; other %d..%d slope %.3f", s.other->firstLag, s.other->lastLag,
                    s.other->slope);
      if (s.crossover)
        std::printf("; crossover %.1f [%.1f, %.1f]", *s.crossover, s.crossoverLow.value_or(NAN),
                    s.crossoverHigh.value_or(NAN));
      std::printf(" (%d ranges checked)\n", s.rangesChecked);
    }
  }
  // The quartiles are read by position from the sorted values: of 80 crossovers, those at 20, 40
  // and 60.
  std::sort(all.begin(), all.end());
  std::printf(
      "whole range accepted: %d/%d; crossover reported: %d/%d; within 9..36: %d/%d (%.1f%%); "
      "interval covers 18: %d/%d\n",
      whole, seeds, found, seeds, within, seeds, 100.0 * within / seeds, covered, found);
  if (!all.empty())
    std::printf("crossover quartiles: %.1f %.1f %.1f\n", all[all.size() / 4], all[all.size() / 2],
                all[3 * all.size() / 4]);
}

// Coverage of 2H by the slope interval of the range the finder picks, on
// fBm: all runs, and the runs where the whole range was rejected (where the
// choice is made from the data).
void coverageStudy(double scale) {
  const int n = 5000, last = n / 20;
  const int seeds = static_cast<int>(scale * 200);
  std::printf("\n== Slope-interval coverage over the chosen range, fBm N %d, lags 1..%d ==\n", n,
              last);
  int stream = 400;
  for (double h : {0.3, 0.7}) {
    ++stream;
    int cover = 0, chosen = 0, coverChosen = 0;
    double width = 0;
    for (int i = 0; i < seeds; ++i) {
      Random random(seedOf(stream, i));
      const auto x = fbm(n, h, random);
      const auto y = ordinates(x, last);
      ls::ScalingRangeOptions o;
      o.check = checkOptions();
      const auto s = ls::findScalingRange(y, sourceFor(n, last, random), o);
      // The slope estimates 2H, so at H 0.3 the interval must hold 0.6.
      const bool in = s.range.slopeLow <= 2 * h && 2 * h <= s.range.slopeHigh;
      cover += in;
      // Dividing each width by the number of seeds makes the sum the mean.
      width += (s.range.slopeHigh - s.range.slopeLow) / seeds;
      if (!s.wholeRangeIsLine) {
        ++chosen;
        coverChosen += in;
      }
    }
    std::printf(
        "H %.1f: %d seeds, coverage %.1f%%, mean width %.3f; range chosen from the data in "
        "%d runs, of which %d covered\n",
        h, seeds, 100.0 * cover / seeds, width, chosen, coverChosen);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(
        stderr,
        "usage: study null|power|crossover|coverage|all <seed base> <seed scale> [level]\n");
    return 2;
  }
  const std::string part = argv[1];
  gBase = std::strtoull(argv[2], nullptr, 10);
  const double scale = std::atof(argv[3]);
  // Must come before the studies, which read gLevel as they run.
  if (argc > 4) gLevel = std::atof(argv[4]);
  const auto start = std::chrono::steady_clock::now();
  try {
    // Each run has its own generator, seeded from its stream and number, so a part gives the same
    // figures alone as under "all".
    if (part == "null" || part == "all") nullStudy(scale);
    if (part == "power" || part == "all") powerStudy(scale);
    if (part == "crossover" || part == "all") crossoverStudy(scale);
    if (part == "coverage" || part == "all") coverageStudy(scale);
  } catch (const std::exception& e) {
    // An exception ends the whole run: the parts after it are not started, and the closing line
    // with the time is not printed.
    std::fprintf(stderr, "study: %s\n", e.what());
    return 1;
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("\nseed base %llu, scale %.2f, level %.3f: %.0f s\n",
              static_cast<unsigned long long>(gBase), scale, gLevel, secs);
}
