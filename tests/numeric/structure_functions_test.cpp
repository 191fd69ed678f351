// Structure functions of every order: the values against a plain reference
// sum (gaps left out by hand), the same bits from every instruction set, the
// second order against the program's own single-precision sums, the signed
// odd orders, the refusals, and a stop request: it ends the work with
// StructureFunctionsStopped, and a flag never set changes no bit.
#include "numeric/structure_functions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "numeric/lag_kernels.h"
#include "numeric/structure_kernel.h"
#include "platform/cpu_features.h"

namespace lagsf {
namespace {

std::vector<double> walkWithGaps(std::size_t n, unsigned seed, double gapShare) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> x(n);
  double v = 0.0;
  for (double& e : x) {
    v += step(random);
    e = u(random) < gapShare ? NAN : v;
  }
  return x;
}

// The definition, term by term, in long double: the pairs that touch a gap
// are dropped by hand.
long double reference(const std::vector<double>& x, double q, int k, std::int64_t& pairs) {
  long double sum = 0;
  pairs = 0;
  for (std::size_t j = 0; j + static_cast<std::size_t>(k) < x.size(); ++j) {
    const double a = x[j], b = x[j + static_cast<std::size_t>(k)];
    if (std::isnan(a) || std::isnan(b)) continue;
    sum += std::pow(std::fabs(static_cast<long double>(b) - a), static_cast<long double>(q));
    ++pairs;
  }
  return pairs ? sum / pairs : NAN;
}

TEST(StructureFunctions, TheWorkedExampleOfTheHeader) {
  const std::vector<double> x = {0, 1, 3, NAN, 4};
  StructureRequest request{{1, 2}, 2, false};
  const StructureFunctions s = structureFunctions(x, request);
  EXPECT_EQ(s.values, (std::vector<double>{1.5, 2.0, 2.5, 5.0}));
  EXPECT_EQ(s.pairs, (std::vector<std::int64_t>{2, 2}));
}

TEST(StructureFunctions, EveryOrderAgreesWithTheDefinitionWithGapsLeftOut) {
  struct Case {
    std::size_t n;
    double gaps;
    int maxLag;
  };
  const Case cases[] = {{9, 0.0, 12}, {1000, 0.0, 40}, {4500, 0.05, 70}, {2003, 0.5, 30}};
  const std::vector<double> orders = {1, 2, 3, 4, 6, 8, 0.5, 2.5, 9};
  for (const Case& c : cases) {
    const std::vector<double> x = walkWithGaps(c.n, static_cast<unsigned>(c.n), c.gaps);
    const StructureFunctions s = structureFunctions(x, {orders, c.maxLag, false});
    for (int k = 1; k <= c.maxLag; ++k) {
      for (std::size_t i = 0; i < orders.size(); ++i) {
        std::int64_t pairs = 0;
        const long double want = reference(x, orders[i], k, pairs);
        EXPECT_EQ(s.pairs[static_cast<std::size_t>(k - 1)], pairs) << c.n << " lag " << k;
        if (pairs == 0) {
          EXPECT_TRUE(std::isnan(s.value(i, k))) << c.n << " lag " << k;
        } else {
          EXPECT_NEAR(s.value(i, k), static_cast<double>(want), 1e-12 * static_cast<double>(want))
              << "n " << c.n << " q " << orders[i] << " lag " << k;
        }
      }
    }
  }
}

// Every instruction set runs the same operations in the same order.
TEST(StructureFunctions, EveryInstructionSetGivesTheSameBits) {
  const std::vector<double> x = walkWithGaps(10007, 3, 0.02);
  const double real[] = {0.5, 2.5};
  std::vector<structure::RunRoutine> routines = {structure::addRunAny};
#if LAGSF_WIDE_KERNELS
  if (platform::cpuHas(platform::CpuFeature::kAvx2)) routines.push_back(structure::addRunAvx2);
  if (platform::cpuHas(platform::CpuFeature::kAvx512F)) routines.push_back(structure::addRunAvx512);
#endif
  for (int powers = 1; powers <= kFastOrders; ++powers) {
    for (const int k : {1, 7, 300}) {
      structure::RunSums want{};
      structure::addRunAny(powers, true, x.data(), k, 5, 9003, real, 2, want);
      for (const structure::RunRoutine routine : routines) {
        structure::RunSums got{};
        routine(powers, true, x.data(), k, 5, 9003, real, 2, got);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "powers " << powers << " lag " << k;
      }
    }
  }
}

// The second order is the program's lag sum divided by its N - k terms; the
// program adds in single precision, so they agree to its rounding.
TEST(StructureFunctions, TheSecondOrderIsTheProgramsSumOverItsTerms) {
  std::vector<double> x = walkWithGaps(20000, 11, 0.0);
  std::vector<float> xf(x.begin(), x.end());
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = xf[i];
  std::vector<float> sums(200, 0.0f);
  addLagSums(xf, sums);
  const StructureFunctions s = structureFunctions(x, {{2}, 200, false});
  for (int k = 1; k <= 200; ++k) {
    const double terms = static_cast<double>(x.size()) - k;
    EXPECT_NEAR(s.value(0, k) * terms, sums[static_cast<std::size_t>(k - 1)],
                2e-4 * sums[static_cast<std::size_t>(k - 1)])
        << "lag " << k;
  }
}

TEST(StructureFunctions, SignedOddOrdersKeepTheSignOfTheDifferences) {
  std::vector<double> up(300), down(300);
  for (std::size_t j = 0; j < up.size(); ++j) {
    up[j] = 0.01 * static_cast<double>(j * j);
    down[j] = -up[j];
  }
  const std::vector<double> orders = {1, 2, 3, 2.5};
  const StructureFunctions u = structureFunctions(up, {orders, 5, true});
  const StructureFunctions d = structureFunctions(down, {orders, 5, true});
  for (int k = 1; k <= 5; ++k) {
    const std::size_t one = static_cast<std::size_t>(k - 1);
    const std::size_t three = 2 * 5 + one;
    EXPECT_EQ(u.signedValues[one], u.values[one]);
    EXPECT_EQ(u.signedValues[three], u.values[three]);
    EXPECT_EQ(d.signedValues[three], -u.values[three]);
    EXPECT_TRUE(std::isnan(u.signedValues[5 + one]));      // an even order has no sign
    EXPECT_TRUE(std::isnan(u.signedValues[3 * 5 + one]));  // nor an order that is not whole
  }
}

TEST(StructureFunctions, RequestsWithoutMeaningAreRefused) {
  const std::vector<double> x = {1, 2, 3};
  const std::vector<double> inf = {1, INFINITY, 3};
  struct Case {
    std::vector<double> series;
    StructureRequest request;
  };
  const Case cases[] = {
      {x, {{0}, 2, false}},        {x, {{-1}, 2, false}}, {x, {{NAN}, 2, false}},
      {x, {{INFINITY}, 2, false}}, {x, {{2}, 0, false}},  {inf, {{2}, 2, false}},
  };
  for (const Case& c : cases)
    EXPECT_THROW(structureFunctions(c.series, c.request), std::invalid_argument);
  // Lags the series cannot reach have no pairs.
  const StructureFunctions s = structureFunctions(x, {{2}, 4, false});
  EXPECT_EQ(s.pairs, (std::vector<std::int64_t>{2, 1, 0, 0}));
  EXPECT_TRUE(std::isnan(s.value(0, 3)));
}

// A walk of uniform steps from integer arithmetic alone (splitmix64), so that
// its values, and with them the sums' bits, are the same on every library.
std::vector<double> portableWalk(std::size_t n, std::uint64_t seed) {
  std::vector<double> x(n);
  double v = 0.0;
  for (double& e : x) {
    seed += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    v += static_cast<double>(z >> 11) * 0x1p-53 - 0.5;
    e = v;
  }
  return x;
}

// FNV-1a over the bits of every value, signed value and pair count.
std::uint64_t bitsHash(const StructureFunctions& s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&h](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
      h = (h ^ bytes[i]) * 0x100000001b3ULL;
  };
  mix(s.values.data(), s.values.size() * sizeof(double));
  mix(s.signedValues.data(), s.signedValues.size() * sizeof(double));
  mix(s.pairs.data(), s.pairs.size() * sizeof(std::int64_t));
  return h;
}

// A flag that is given but never set changes no bit: the whole orders (no
// pow, so the same bits on every machine) of a series long enough for the
// block threads, with gaps, against the bits these sums had before the
// work could be stopped.
TEST(StructureFunctionsStop, AFlagNeverSetChangesNoBit) {
  std::vector<double> x = portableWalk(60000, 7);
  for (std::size_t i = 5; i < x.size(); i += 997)
    x[i] = NAN;
  const StructureRequest request{{1, 2, 3, 4, 5, 6, 7, 8}, 100, true};
  const std::atomic<bool> never{false};
  const StructureFunctions plain = structureFunctions(x, request);
  const StructureFunctions watched = structureFunctions(x, request, &never);
  EXPECT_EQ(bitsHash(plain), UINT64_C(0xb4edda2cd8cfe0ff));
  EXPECT_EQ(bitsHash(watched), bitsHash(plain));
}

// A stop requested before the call ends it before any sum; one requested
// while every thread works on a series that would take minutes ends it
// within the stretch under way (a fault here is a call that runs on).
TEST(StructureFunctionsStop, ARequestEndsTheWorkWithTheStopException) {
  const std::vector<double> x = portableWalk(2'000'000, 3);
  // Orders by pow: about 3 * 10^10 of them in all.
  StructureRequest request{{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5}, 1000, false};
  std::atomic<bool> stop{true};
  EXPECT_THROW(structureFunctions(x, request, &stop), StructureFunctionsStopped);
  stop = false;
  std::thread later([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
  });
  EXPECT_THROW(structureFunctions(x, request, &stop), StructureFunctionsStopped);
  later.join();
  // A short call afterwards is whole: nothing was left behind.
  const std::vector<double> line = {0, 1, 3, NAN, 4};
  stop = false;
  EXPECT_EQ(structureFunctions(line, {{1, 2}, 2, false}, &stop).values,
            (std::vector<double>{1.5, 2.0, 2.5, 5.0}));
}

}  // namespace
}  // namespace lagsf
