// The study of the exponent's estimate and interval on exact fBm.
//
//   study tune   N SEEDS H1,H2,...          point estimators only, tuning seeds
//   study report N SEEDS H1,H2,... [R] [K]  estimators and the interval, report seeds
//                                           (R = 0: the estimators only)
//   study cost   N [R] [K]                  time of one interval against the
//                                           basic bootstrap's 200 resamples
//
// Tuning and reporting draw from disjoint seed streams (a different salt), so
// choices made on the tuning runs are judged on fresh series. Every series
// comes from this program's own Davies-Harte generator (study_fgn.h). One
// line per cell goes to standard output; `report` also writes one CSV row
// per series to study-N.csv for the record.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "statistics/fgn.h"
#include "statistics/gls_slope.h"
#include "statistics/slope_inversion.h"
#include "tools/lagfit/study/study_fgn.h"
#include "tools/lagfit/study/whittle.h"

namespace exponent = lagsf::stats::exponent;
namespace study = lagsf::study;

namespace {

constexpr std::uint64_t kTuneSalt = 0x7475'6e65ULL;    // "tune"
constexpr std::uint64_t kReportSalt = 0x7265'706fULL;  // "repo"

// The SplitMix64 step. Each operation can be undone modulo 2^64, so different inputs always give
// different outputs.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// H, N and s are folded in one after another with a full mix between, so nearby cells do not get
// related seeds. H counts in thousandths (0.35 becomes 350), so values that round to the same
// thousandth share their series. Changing the order or the rounding changes every series of the
// study.
std::uint64_t seriesSeed(std::uint64_t salt, double h, int n, int s) {
  return mix(mix(mix(salt ^ static_cast<std::uint64_t>(std::llround(h * 1000))) ^
                 static_cast<std::uint64_t>(n)) ^
             static_cast<std::uint64_t>(s));
}

// S(k), k = 1..lags, of the series whose increments are `steps` (x[0] = 0).
std::vector<double> lagSums(const std::vector<double>& steps, int lags) {
  // One point more than there are steps: steps 1, 2 give x = 0, 1, 3, hence S(1) = 1 + 4 = 5 and
  // S(2) = 9.
  const int n = static_cast<int>(steps.size()) + 1;
  std::vector<double> x(n, 0.0);
  for (int i = 1; i < n; ++i)
    x[i] = x[i - 1] + steps[i - 1];
  std::vector<double> sums(lags, 0.0);
  // Direct summation, so the work grows as n times lags. A lag of n or more has no terms and
  // leaves a sum of zero.
  for (int k = 1; k <= lags; ++k) {
    double s = 0.0;
    for (int j = 0; j + k < n; ++j) {
      const double d = x[j + k] - x[j];
      s += d * d;
    }
    sums[k - 1] = s;
  }
  return sums;
}

// Fits ln(S(k) / (n - k)) against ln k without weights and returns the slope, which estimates 2H;
// callers halve it. It needs last < n, sums up to lag `last`, and at least two lags, since a
// single lag makes sxx zero.
double olsSlope(const std::vector<double>& sums, int n, int first, int last) {
  double sx = 0, sy = 0;
  const int m = last - first + 1;
  std::vector<double> x, y;
  for (int k = first; k <= last; ++k) {
    x.push_back(std::log(k));
    y.push_back(std::log(sums[k - 1] / (n - k)));
    sx += x.back();
    sy += y.back();
  }
  const double mx = sx / m, my = sy / m;
  double sxx = 0, sxy = 0;
  for (int i = 0; i < m; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  return sxy / sxx;
}

// Splits at commas, so "0.2,0.5" gives two values; atof turns an item that is not a number into 0.
std::vector<double> parseList(const char* text) {
  std::vector<double> v;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ','))
    v.push_back(std::atof(item.c_str()));
  return v;
}

// Running error of an estimator against the true H, kept as two sums so that no estimates need
// storing. Errors of +0.01 and -0.03 give a bias of -0.01 and an RMSE of about 0.0224. At least
// one add must come before bias or rmse, which divide by n.
struct Moments {
  double sum = 0, sumSq = 0;
  int n = 0;
  void add(double estimate, double truth) {
    sum += estimate - truth;
    sumSq += (estimate - truth) * (estimate - truth);
    ++n;
  }
  double bias() const { return sum / n; }
  double rmse() const { return std::sqrt(sumSq / n); }
};

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of this process, which a shared machine does not inflate.
double cpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// One twentieth of the series, held between 3 and 100: N = 1000 gives 50, and from N = 2000 on it
// stays at 100.
int defaultLast(int n) {
  return std::min(100, std::max(3, n / 20));
}

// The statistic the interval simulates: the mean-square GLS slope over 1..K.
exponent::SlopeStatistic glsStatistic(exponent::MeanSquareGls& gls, int n) {
  // The returned function keeps a reference to `gls`, which must outlive it, and refits with that
  // same object, so weights cached there serve later calls too.
  return [&gls, n](std::span<const double> steps) {
    // The simulated steps go through the same sums, lags and fit as the observed series; otherwise
    // their slopes could not be compared with the observed one.
    const std::vector<double> sums = lagSums({steps.begin(), steps.end()}, gls.lags());
    return gls.fit(exponent::meanSquares(sums, n, gls.lags()));
  };
}

// Every estimator sees the same series at a given H and seed, so differences between columns come
// from the estimators and not from the draws.
int tune(int n, int seeds, const std::vector<double>& hs) {
  struct Variant {
    int k;
    double ridge;
    bool bias;
  };
  const char* env = std::getenv("STUDY_VARIANTS");  // "K:ridge:bias;..."
  std::vector<Variant> variants = {{10, 0, false},   {10, 0, true},   {10, 0.05, true},
                                   {20, 0.05, true}, {10, 0.2, true}, {20, 0.2, true}};
  if (env) {
    variants.clear();
    std::stringstream ss(env);
    std::string item;
    while (std::getline(ss, item, ';')) {
      // Fields missing from an item stay zero. The flag is read into an int because sscanf has no
      // conversion for bool.
      Variant v{};
      int b = 0;
      std::sscanf(item.c_str(), "%d:%lf:%d", &v.k, &v.ridge, &b);
      v.bias = b != 0;
      variants.push_back(v);
    }
  }
  std::vector<exponent::GlsSlope> gls;
  for (const Variant& v : variants)
    if (n > 2 * v.k) gls.emplace_back(n, v.k, exponent::GlsSlope::Tuning{v.ridge, v.bias});
  std::vector<exponent::MeanSquareGls> msg;
  for (int k : {10, 20, 40})
    if (n > 2 * k) msg.emplace_back(n, k);
  std::printf("# tune N=%d seeds=%d: RMSE of H (bias in brackets)\n", n, seeds);
  std::printf("%5s %16s %16s", "H", "OLS1..10", "OLSdefault");
  for (std::size_t i = 0; i < gls.size(); ++i)
    std::printf("   G%d r%.2f b%d   ", variants[i].k, variants[i].ridge, variants[i].bias ? 1 : 0);
  for (auto& m : msg)
    std::printf("     MSG1..%-3d  ", m.lags());
  std::printf(" %16s\n", "Whittle");
  for (double h : hs) {
    const auto t0 = std::chrono::steady_clock::now();
    study::DaviesHarte gen(n - 1, h);
    Moments ols10, olsDef, whittle;
    std::vector<Moments> g(gls.size()), gm(msg.size());
    for (int s = 0; s < seeds; ++s) {
      const std::vector<double> steps = gen.draw(seriesSeed(kTuneSalt, h, n, s));
      const std::vector<double> sums =
          lagSums(steps, std::max(defaultLast(n), 40 < n / 2 ? 40 : 10));
      // The slope fits estimate 2H and are halved before scoring; whittleHurst is scored as it
      // comes.
      ols10.add(olsSlope(sums, n, 1, 10) / 2, h);
      olsDef.add(olsSlope(sums, n, 1, defaultLast(n)) / 2, h);
      for (std::size_t i = 0; i < gls.size(); ++i)
        g[i].add(gls[i].fit(exponent::logMeanSquares(sums, n, gls[i].lags())) / 2, h);
      for (std::size_t i = 0; i < msg.size(); ++i)
        gm[i].add(msg[i].fit(exponent::meanSquares(sums, n, msg[i].lags())) / 2, h);
      whittle.add(study::whittleHurst(steps), h);
    }
    auto cell = [](const Moments& m) { std::printf(" %7.4f(%+7.4f)", m.rmse(), m.bias()); };
    std::printf("%5.2f", h);
    cell(ols10);
    cell(olsDef);
    for (auto& m : g)
      cell(m);
    for (auto& m : gm)
      cell(m);
    cell(whittle);
    std::printf("  [%.0fs]\n", seconds(t0));
    // Flushed per exponent, so a long run sent to a file or pipe shows each finished row.
    std::fflush(stdout);
  }
  return 0;
}

// For each series this fits the slope, inverts the test to get an interval for H, and tallies
// where the true H falls. With zero replicates it stops after the point estimates, and the
// interval columns print as zeros.
int report(int n, int seeds, const std::vector<double>& hs, int replicates, int k) {
  exponent::MeanSquareGls gls(n, k);
  const exponent::SlopeStatistic statistic = glsStatistic(gls, n);
  char name[64];
  // Precision-only rows get a file of their own, apart from the rows that carry intervals.
  std::snprintf(name, sizeof name, replicates == 0 ? "precision-%d.csv" : "study-%d.csv", n);
  // Opened for appending, so a continued cell adds to earlier rows, and a repeated run adds its
  // rows again. If opening fails, the table is still printed and only the rows are skipped.
  FILE* csv = std::fopen(name, "a");
  std::printf("# report N=%d seeds=%d replicates/exponent=%d K=%d\n", n, seeds, replicates, k);
  std::printf("%5s %6s %7s %7s %6s %6s %6s %7s %16s %16s %16s %6s %7s\n", "H", "cover", "width",
              "missLo", "missHi", "clipHi", "edge", "sims", "GLS rmse(bias)", "OLS1..10", "Whittle",
              "oldEdg", "s/serie");
  for (double h : hs) {
    const auto t0 = std::chrono::steady_clock::now();
    study::DaviesHarte gen(n - 1, h);
    Moments glsM, ols10, whittle;
    int covered = 0, missLow = 0, missHigh = 0, clipHigh = 0, edge = 0, oldEdge = 0;
    double width = 0, sims = 0;
    // STUDY_FIRST_SEED continues a cell with further series.
    const int first =
        std::getenv("STUDY_FIRST_SEED") ? std::atoi(std::getenv("STUDY_FIRST_SEED")) : 0;
    // With STUDY_FIRST_SEED at 500 and 500 seeds this runs 500 to 999, extending a first run of 0
    // to 499 without overlap.
    for (int s = first; s < first + seeds; ++s) {
      const std::uint64_t seed = seriesSeed(kReportSalt, h, n, s);
      const std::vector<double> steps = gen.draw(seed);
      // The GLS fit needs lags up to k and the least-squares fit lags up to 10, whichever is
      // longer.
      const std::vector<double> sums = lagSums(steps, std::max(k, 10));
      const double slope = gls.fit(exponent::meanSquares(sums, n, k));
      const double o10 = olsSlope(sums, n, 1, 10);
      const double wh = study::whittleHurst(steps);
      glsM.add(slope / 2, h);
      ols10.add(o10 / 2, h);
      whittle.add(wh, h);
      if (replicates == 0) {  // precision only
        // Six empty fields and a simulated count of 0 keep this row at the 13 columns of a full
        // one.
        if (csv)
          std::fprintf(csv, "%d,%.3f,%d,%.6f,%.6f,%.6f,,,,,,,0\n", n, h, s, slope / 2, o10 / 2, wh);
        continue;
      }
      const double centre = slope / 2;
      // The variance is that of the slope, so its root is halved for H: 0.0016 gives 0.04 for the
      // slope and 0.02 for H.
      const double se = std::sqrt(gls.slopeVariance(centre)) / 2;
      exponent::InversionOptions options;
      options.replicates = replicates;
      // Mixed once more from the series' seed, so the simulations repeat from run to run without
      // starting from the seed that drew the observed series.
      options.seed = mix(seed ^ 0x5eedULL);
      const exponent::InversionResult r =
          exponent::invertSlopeTest(slope, n, centre, se, statistic, options);
      // The limits count as inside, so a true H equal to one is covered and is neither kind of
      // miss.
      const bool in = r.low <= h && h <= r.high;
      covered += in;
      missLow += r.high < h;  // interval below the truth
      missHigh += r.low > h;
      clipHigh += r.clippedHigh;
      edge += r.pastHigh || r.pastLow;
      // Counts slopes whose H is below 0.05 or above 0.95.
      oldEdge += slope < 0.1 || slope > 1.9;
      width += r.high - r.low;
      sims += r.simulated;
      if (csv)
        std::fprintf(csv, "%d,%.3f,%d,%.6f,%.6f,%.6f,%.6f,%.6f,%d,%d,%d,%d,%d\n", n, h, s,
                     slope / 2, o10 / 2, wh, r.low, r.high, r.clippedLow, r.clippedHigh, r.pastLow,
                     r.pastHigh, r.simulated);
    }
    // Includes setting up the generator for this H, which the last column spreads over the seeds.
    const double secs = seconds(t0);
    auto cell = [](const Moments& m) { std::printf(" %7.4f(%+7.4f)", m.rmse(), m.bias()); };
    std::printf("%5.2f %5.1f%% %7.4f %6d %6d %6d %6d %7.0f", h, 100.0 * covered / seeds,
                width / seeds, missLow, missHigh, clipHigh, edge, sims / seeds);
    cell(glsM);
    cell(ols10);
    cell(whittle);
    std::printf(" %6d %7.3f\n", oldEdge, secs / seeds);
    std::fflush(stdout);
  }
  if (csv) std::fclose(csv);
  return 0;
}

// One interval against the basic bootstrap's work (200 series at the fitted
// H, each summed over lags 1..min(100, N/20) and refitted by least squares).
int cost(int n, int replicates, int k) {
  const double h = 0.7;
  study::DaviesHarte gen(n - 1, h);
  const std::vector<double> steps = gen.draw(42);
  exponent::MeanSquareGls gls(n, k);
  // The clock starts after the generator and `gls` are built, so the first fit's time covers the
  // lag sums and the fit alone.
  double t0 = cpuSeconds();
  const std::vector<double> sums = lagSums(steps, k);
  const double slope = gls.fit(exponent::meanSquares(sums, n, k));
  const double firstFit = cpuSeconds() - t0;
  t0 = cpuSeconds();
  exponent::InversionOptions options;
  options.replicates = replicates;
  const auto r =
      exponent::invertSlopeTest(slope, n, slope / 2, std::sqrt(gls.slopeVariance(slope / 2)) / 2,
                                glsStatistic(gls, n), options);
  const double inversion = cpuSeconds() - t0;
  // The same again: the GLS weights of the exponents met are now cached, as
  // they would be for a second table of the same N.
  t0 = cpuSeconds();
  // Run with the same arguments and options for its time only; the result is dropped.
  exponent::invertSlopeTest(slope, n, slope / 2, std::sqrt(gls.slopeVariance(slope / 2)) / 2,
                            glsStatistic(gls, n), options);
  const double warm = cpuSeconds() - t0;
  t0 = cpuSeconds();
  {
    lagsf::stats::FgnSampler sampler(n - 1, h);
    lagsf::stats::StandardNormal normal(1);
    std::vector<double> a(n - 1), b(n - 1);
    const int last = defaultLast(n);
    double sink = 0;
    // Each draw yields two series, so 100 passes make the 200 of the basic bootstrap. Building the
    // sampler is timed as well.
    for (int p = 0; p < 100; ++p) {
      sampler.drawPair(normal, a, b);
      sink += olsSlope(lagSums(a, last), n, 1, last) + olsSlope(lagSums(b, last), n, 1, last);
    }
    // Using the sum of slopes here keeps an optimizer from discarding the timed loop.
    if (sink == 12345) std::printf(" ");
  }
  const double basic = cpuSeconds() - t0;
  std::printf(
      "N=%d (CPU s): first GLS fit %.3f; inversion %.3f for %d series at %zu exponents "
      "(%.3f with the weights cached); basic bootstrap, 200 series over lags 1..%d: %.3f\n",
      n, firstFit, inversion, r.simulated, r.exponents.size(), warm, defaultLast(n), basic);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: study tune|report N SEEDS H,... [R] [K] | study cost N [R] [K]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int n = std::atoi(argv[2]);
  // Handled before the argument count is checked again, because this mode needs only N. K defaults
  // to N/20 but at most 20: N = 200 gives 10.
  if (mode == "cost")
    return cost(n, argc > 3 ? std::atoi(argv[3]) : 200,
                argc > 4 ? std::atoi(argv[4]) : std::min(20, n / 20));
  if (argc < 5) return 2;
  const int seeds = std::atoi(argv[3]);
  const std::vector<double> hs = parseList(argv[4]);
  if (mode == "tune") return tune(n, seeds, hs);
  // Leaving R out means 200 replicates, while an explicit 0 asks for the point estimates only.
  if (mode == "report")
    return report(n, seeds, hs, argc > 5 ? std::atoi(argv[5]) : 200,
                  argc > 6 ? std::atoi(argv[6]) : std::min(20, n / 20));
  return 2;
}
