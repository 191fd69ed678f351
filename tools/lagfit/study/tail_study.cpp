// The tail warning's study: how often it warns on walks whose increments
// have a variance (its level: Gaussian walks, fBm at H 0.9, Student's t
// with 3 degrees of freedom) and on walks whose increments have none (its
// power: Student's t with 1.8, symmetric alpha-stable steps of index 1.5),
// at several lengths, beside the rule it replaced (the centred estimate from
// the largest 5 % of the increments, at least 10), on the same series.
// Seeded and rerunnable:
//   lagfit_tail_study [--seed B] [--runs R] [--points N]
// Series i of cell c is drawn from seed B * 10^6 + c * 10^4 + i. --runs
// gives every cell R series (a quick look); --points keeps one length.
// Each series is stored to single precision, as lagsf and lagfit keep a
// series, and its increments are taken from those values.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "statistics/tail_check.h"
#include "tools/lagfit/study/study_series.h"

namespace ls = lagsf::stats;
using study::Random;

namespace {

// The rule before the one estimator: Hill's estimate of the largest 5 % of
// |increment - median| (at least 10), std::log, bound alpha (1 + 1/sqrt(k)).
struct Verdict {
  bool warns = false;
  double alpha = NAN;
};

Verdict formerRule(const std::vector<double>& increments) {
  std::vector<double> v = increments;
  std::vector<double> sorted = v;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (double& e : v)
    e = std::fabs(e - median);
  std::sort(v.begin(), v.end(), std::greater<double>());
  const int k = std::max(10, static_cast<int>(0.05 * static_cast<double>(v.size())));
  const double threshold = v[static_cast<std::size_t>(k)];
  if (!(threshold > 0)) return {};
  double mean = 0;
  for (int i = 0; i < k; ++i)
    mean += std::log(v[static_cast<std::size_t>(i)] / threshold) / k;
  const double alpha = 1.0 / mean;
  return {alpha * (1.0 + 1.0 / std::sqrt(static_cast<double>(k))) < 2.0, alpha};
}

Verdict currentRule(const std::vector<double>& increments) {
  try {
    const ls::TailCheck t = ls::checkTails(increments);
    return {t.warns, t.alpha};
  } catch (const std::invalid_argument&) {
    return {};  // lagfit then has no tails to report
  }
}

// Student's t steps with nu degrees of freedom, summed.
std::vector<double> studentWalk(int n, double nu, Random& random) {
  std::normal_distribution<double> normal;
  std::chi_squared_distribution<double> chi(nu);
  std::vector<double> x(n, 0.0);
  for (int i = 1; i < n; ++i)
    x[i] = x[i - 1] + normal(random) / std::sqrt(chi(random) / nu);
  return x;
}

struct Law {
  const char* name;
  bool hasVariance;
  std::function<std::vector<double>(int, Random&)> walk;
};

std::vector<Law> laws() {
  return {
      {"Gaussian walk", true, [](int n, Random& r) { return study::randomWalk(n, r); }},
      {"fBm, H 0.9", true, [](int n, Random& r) { return study::fbm(n, 0.9, r); }},
      {"Student t(3) walk", true, [](int n, Random& r) { return studentWalk(n, 3.0, r); }},
      {"Student t(1.8) walk", false, [](int n, Random& r) { return studentWalk(n, 1.8, r); }},
      {"alpha-stable walk, alpha 1.5", false,
       [](int n, Random& r) { return study::stableWalk(n, 1.5, r); }},
  };
}

// The increments of the series as lagfit sees it: stored to single
// precision first.
std::vector<double> incrementsOf(const std::vector<double>& walk) {
  std::vector<double> d(walk.size() - 1);
  for (std::size_t i = 1; i < walk.size(); ++i)
    d[i - 1] = static_cast<double>(static_cast<float>(walk[i])) - static_cast<float>(walk[i - 1]);
  return d;
}

// A share with its 95 % Wilson interval, in per cent.
std::string share(int hits, int runs) {
  const double z = 1.96, p = static_cast<double>(hits) / runs, n = runs;
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %% (%.1f-%.1f)", 100 * p,
                100 * std::max(0.0, centre - half), 100 * std::min(1.0, centre + half));
  return text;
}

double median(std::vector<double> v) {
  std::erase_if(v, [](double a) { return !std::isfinite(a); });
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int runsAt(int n) {
  return n <= 1000 ? 2000 : n <= 5000 ? 1000 : 200;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long base = 1;
  int runs = 0, only = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--seed") base = std::strtoull(argv[i + 1], nullptr, 10);
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    if (a == "--points") only = std::atoi(argv[i + 1]);
  }
  const auto start = std::chrono::steady_clock::now();
  std::printf(
      "| increments | variance | N | series | warns | median alpha | former rule warns "
      "| former median alpha |\n|---|---|---|---|---|---|---|---|\n");
  int cell = 0;
  for (const Law& law : laws()) {
    for (int n : {51, 100, 200, 1000, 5000, 50000}) {
      ++cell;
      if (only != 0 && n != only) continue;
      const int count = runs > 0 ? runs : runsAt(n);
      int warned = 0, formerWarned = 0;
      std::vector<double> alphas, formerAlphas;
      for (int i = 0; i < count; ++i) {
        Random random(base * 1000000ULL + static_cast<unsigned long long>(cell) * 10000ULL +
                      static_cast<unsigned long long>(i));
        const std::vector<double> d = incrementsOf(law.walk(n, random));
        const Verdict now = currentRule(d), before = formerRule(d);
        warned += now.warns;
        formerWarned += before.warns;
        alphas.push_back(now.alpha);
        formerAlphas.push_back(before.alpha);
      }
      std::printf("| %s | %s | %d | %d | %s | %.2f | %s | %.2f |\n", law.name,
                  law.hasVariance ? "yes" : "no", n, count, share(warned, count).c_str(),
                  median(alphas), share(formerWarned, count).c_str(), median(formerAlphas));
      std::fflush(stdout);
    }
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("\nseed base %llu: %.0f s\n", base, secs);
}
