// Structure functions of every order: the values against a plain reference
// sum (gaps left out by hand), the same bits from every instruction set, the
// second order against the program's own single-precision sums, the signed
// odd orders, the refusals, the bits of a table of series and gap patterns
// (pinned, and against a term-by-term model of the summation order), and a
// stop request: it ends the work with StructureFunctionsStopped, and a flag
// never set changes no bit.
#include "numeric/structure_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "numeric/lag_kernels.h"
#include "numeric/structure_kernel.h"
#include "platform/cpu_features.h"
#include "platform/threads.h"
#include "tests/platform/on_processors.h"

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

// Every instruction set runs the same operations in the same order, on
// either path; and on a stretch without gaps the plain path gives the
// gapped path's bits (a run is sent to it only where no value is a NaN).
// The runs start at 5 and end at 9003, so their last vector is partial.
TEST(StructureFunctions, EveryInstructionSetAndEitherPathGiveTheSameBits) {
  const std::vector<double> gapped = walkWithGaps(10007, 3, 0.02);
  std::vector<double> plain = walkWithGaps(10007, 3, 0.0);
  plain[17] = 0.0;  // a difference of -x and +0.0 and -0.0 among them
  plain[18] = -0.0;
  plain[19] = 0.0;
  const double real[] = {0.5, 2.5};
  std::vector<structure::RunRoutine> routines = {structure::addRunAny};
#if LAGSF_WIDE_KERNELS
  if (platform::cpuHas(platform::CpuFeature::kAvx2)) routines.push_back(structure::addRunAvx2);
  if (platform::cpuHas(platform::CpuFeature::kAvx512F)) routines.push_back(structure::addRunAvx512);
#endif
  for (const bool keepSigned : {false, true}) {
    for (int powers = 1; powers <= kFastOrders; ++powers) {
      for (const int k : {1, 7, 300}) {
        SCOPED_TRACE(testing::Message()
                     << "powers " << powers << " lag " << k << " signed " << keepSigned);
        structure::RunSums withGaps{}, withoutGaps{};
        structure::addRunAny(powers, keepSigned, true, gapped.data(), k, 5, 9003, real, 2,
                             withGaps);
        structure::addRunAny(powers, keepSigned, true, plain.data(), k, 5, 9003, real, 2,
                             withoutGaps);
        for (const structure::RunRoutine routine : routines) {
          structure::RunSums got{};
          routine(powers, keepSigned, true, gapped.data(), k, 5, 9003, real, 2, got);
          EXPECT_EQ(std::memcmp(&withGaps, &got, sizeof got), 0);
          structure::RunSums fast{};
          routine(powers, keepSigned, false, plain.data(), k, 5, 9003, real, 2, fast);
          EXPECT_EQ(std::memcmp(&withoutGaps, &fast, sizeof fast), 0);
        }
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

// The summation the header promises, term by term: lag k's terms in runs of
// kRun positions from position 0, term j of a run in partial sum
// (j - run start) mod 8, the partial sums added in lane order, the runs'
// sums combined by Neumaier's compensated addition in run order, a pair
// that touches a gap adding nothing. A whole power is the difference
// multiplied by itself again and again; another order is pow of |d|.
StructureFunctions modelled(const std::vector<double>& x, const StructureRequest& request) {
  struct Total {
    double sum = 0.0, lost = 0.0;
    void add(double v) {
      const double t = sum + v;
      lost += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
      sum = t;
    }
  };
  constexpr int kLanes = structure::kLanes;
  const auto n = static_cast<std::int64_t>(x.size());
  const int lags = request.maxLag;
  const std::size_t orders = request.orders.size();
  StructureFunctions out;
  out.orders = request.orders;
  out.maxLag = lags;
  out.values.assign(orders * static_cast<std::size_t>(lags), NAN);
  if (request.signedOdd) out.signedValues = out.values;
  out.pairs.assign(static_cast<std::size_t>(lags), 0);
  for (int k = 1; k <= lags; ++k) {
    std::vector<Total> totals(orders), signedTotals(orders);
    std::int64_t pairs = 0;
    for (std::int64_t start = 0; start + k < n; start += structure::kRun) {
      std::vector<double> lanes(orders * kLanes, 0.0), signedLanes(orders * kLanes, 0.0);
      for (std::int64_t j = start; j < std::min(start + structure::kRun, n - k); ++j) {
        const double d = x[j + k] - x[j];
        if (std::isnan(d)) continue;
        ++pairs;
        const auto lane = static_cast<std::size_t>(j - start) % kLanes;
        for (std::size_t i = 0; i < orders; ++i) {
          const double q = request.orders[i];
          if (q == std::floor(q) && q <= kFastOrders) {
            double power = d;
            for (int p = 1; p < static_cast<int>(q); ++p)
              power = power * d;
            lanes[i * kLanes + lane] += std::fabs(power);
            signedLanes[i * kLanes + lane] += power;
          } else {
            lanes[i * kLanes + lane] += std::pow(std::fabs(d), q);
          }
        }
      }
      for (std::size_t i = 0; i < orders; ++i) {
        double sum = 0.0, signedSum = 0.0;
        for (int l = 0; l < kLanes; ++l) {
          sum += lanes[i * kLanes + static_cast<std::size_t>(l)];
          signedSum += signedLanes[i * kLanes + static_cast<std::size_t>(l)];
        }
        totals[i].add(sum);
        signedTotals[i].add(signedSum);
      }
    }
    out.pairs[static_cast<std::size_t>(k - 1)] = pairs;
    if (pairs == 0) continue;
    for (std::size_t i = 0; i < orders; ++i) {
      const double q = request.orders[i];
      const std::size_t cell = i * static_cast<std::size_t>(lags) + static_cast<std::size_t>(k - 1);
      out.values[cell] = (totals[i].sum + totals[i].lost) / static_cast<double>(pairs);
      if (request.signedOdd && q == std::floor(q) && q <= kFastOrders && static_cast<int>(q) % 2)
        out.signedValues[cell] =
            (signedTotals[i].sum + signedTotals[i].lost) / static_cast<double>(pairs);
    }
  }
  return out;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Series without gaps and with them in every arrangement that meets the
// kernel's seams: a run's edge (4,096), the last values, a gap in one run
// only, every other value, all of them.
enum class Gaps { kNone, kFirst, kLast, kRunEdge, kBlock, kEveryOther, kAll, kSparse, kNearEnd };
struct Case {
  std::size_t n;
  int maxLag;
  Gaps gaps;
};
void applyGaps(Gaps gaps, std::vector<double>& x) {
  const std::size_t n = x.size();
  for (std::size_t i = 0; i < n; ++i) {
    bool gap = false;
    switch (gaps) {
      case Gaps::kNone:
        break;
      case Gaps::kFirst:
        gap = i == 0;
        break;
      case Gaps::kLast:
        gap = i == n - 1;
        break;
      case Gaps::kRunEdge:
        gap = i == 4095 || i == 4096;
        break;
      case Gaps::kBlock:
        gap = i >= n / 3 && i < n / 3 + 300;
        break;
      case Gaps::kEveryOther:
        gap = i % 2 == 1;
        break;
      case Gaps::kAll:
        gap = true;
        break;
      case Gaps::kSparse:
        gap = i % 997 == 5;
        break;
      case Gaps::kNearEnd:
        gap = i == n - 2;
        break;
    }
    if (gap) x[i] = NAN;
  }
}
const Case kCases[] = {
    {2, 3, Gaps::kNone},         {9, 12, Gaps::kNone},       {9, 12, Gaps::kEveryOther},
    {17, 16, Gaps::kFirst},      {4095, 40, Gaps::kNone},    {4096, 40, Gaps::kLast},
    {4097, 1000, Gaps::kNone},   {4104, 30, Gaps::kRunEdge}, {8193, 200, Gaps::kSparse},
    {12345, 300, Gaps::kBlock},  {30011, 250, Gaps::kNone},  {30011, 250, Gaps::kSparse},
    {30011, 70, Gaps::kNearEnd}, {30000, 100, Gaps::kAll},   {20000, 64, Gaps::kEveryOther},
    {50003, 40, Gaps::kRunEdge},
};

// The requests of every case: the whole orders of the fit, all eight with
// their signs, one order alone, odd orders out of order with signs.
const StructureRequest kRequests[] = {{{1, 2, 3, 4, 5, 6}, 0, false},
                                      {{1, 2, 3, 4, 5, 6, 7, 8}, 0, true},
                                      {{2}, 0, false},
                                      {{3, 1}, 0, true},
                                      {{5}, 0, false}};

// The bits these cases had before the kernel took a path of its own for
// series without gaps (one hash of the five requests a case; whole orders
// only, so no pow and the same bits on every machine).
const std::uint64_t kPinnedBits[] = {
    0x69cd1d80d7f73fe8, 0xd1d5bf732d4caf02, 0x27939c86f2111930, 0x6755b2468d4bc0dc,
    0x0dbf2239ea17b5aa, 0xd6e9c9f74fb3a325, 0xfef6122428a03502, 0xcf235fe6de9beff0,
    0xcfb6156921d979dd, 0x355a7a2860d68474, 0x0c9224ef18f253ca, 0x2da2fe348b35d873,
    0xc781f72b98e27ca0, 0x8ab3eb5c8d81c8e5, 0x3ad84fbddc93b3be, 0x089412cb5b3617f5,
};
static_assert(std::size(kPinnedBits) == std::size(kCases));

TEST(StructureFunctionsBits, EveryCaseKeepsItsPinnedBitsAndTheSummationOrder) {
  for (std::size_t c = 0; c < std::size(kCases); ++c) {
    const Case& test = kCases[c];
    SCOPED_TRACE(testing::Message() << "n " << test.n << " lags " << test.maxLag << " gaps "
                                    << static_cast<int>(test.gaps));
    std::vector<double> x = portableWalk(test.n, test.n + 17);
    applyGaps(test.gaps, x);
    std::uint64_t hash = 0;
    for (StructureRequest request : kRequests) {
      request.maxLag = test.maxLag;
      const StructureFunctions got = structureFunctions(x, request);
      hash = hash * 31 + bitsHash(got);
      const StructureFunctions want = modelled(x, request);
      EXPECT_TRUE(sameBits(got.values, want.values)) << "orders " << request.orders.size();
      EXPECT_TRUE(sameBits(got.signedValues, want.signedValues));
      EXPECT_EQ(got.pairs, want.pairs);
    }
    EXPECT_EQ(hash, kPinnedBits[c]);
  }
}

// Orders by pow take the same order of summation (their bits depend on the
// C library's pow, so they are compared with the model, not pinned).
TEST(StructureFunctionsBits, OrdersByPowKeepTheSummationOrder) {
  for (const Gaps gaps : {Gaps::kNone, Gaps::kRunEdge, Gaps::kSparse}) {
    std::vector<double> x = portableWalk(9000, 5);
    applyGaps(gaps, x);
    const StructureRequest request{{0.5, 2.5, 3, 1}, 60, true};
    const StructureFunctions got = structureFunctions(x, request);
    const StructureFunctions want = modelled(x, request);
    EXPECT_TRUE(sameBits(got.values, want.values)) << static_cast<int>(gaps);
    EXPECT_TRUE(sameBits(got.signedValues, want.signedValues)) << static_cast<int>(gaps);
  }
}

// A long call runs on one thread a core of the caller's mask, at most
// request.threads, under the limit in force, never more, and no more than
// its blocks of 16 lags; the bits are the same on any count.
TEST(StructureFunctionsThreads, AreTheCallersCoresAtMostAndChangeNoBit) {
  std::vector<double> x = portableWalk(60000, 9);
  applyGaps(Gaps::kSparse, x);
  StructureRequest request{{1, 2, 3, 4, 5, 6}, 100, true};  // 7 blocks, 6 * 10^6 pairs
  const std::uint64_t want = bitsHash(structureFunctions(x, {request.orders, 100, true, 1}));
  struct Case {
    std::size_t cores;  // the mask's processors
    int threads;        // request.threads
    int limit;          // a CoreLimit around the call (0: none)
    int helpers;        // the threads started besides the caller
  };
  const Case cases[] = {{1, 0, 0, 0}, {2, 0, 0, 1}, {2, 1, 0, 0}, {2, 8, 0, 1},
                        {2, 0, 1, 0}, {3, 0, 0, 2}, {3, 2, 0, 1}, {8, 0, 0, 6}};
  for (const Case& c : cases) {
    const std::vector<int> processors = test::firstProcessors(c.cores);
    if (processors.empty()) continue;
    SCOPED_TRACE(testing::Message()
                 << c.cores << " cores, threads " << c.threads << ", limit " << c.limit);
    std::uint64_t got = 0;
    platform::ThreadRecord record;
    request.threads = c.threads;
    ASSERT_TRUE(test::runOnProcessors(processors, [&] {
      const platform::CoreLimit limit(c.limit);
      platform::resetThreadRecord();
      got = bitsHash(structureFunctions(x, request));
      record = platform::threadRecord();
    }));
    // Started, not running at once: under a sanitizer a helper may end its
    // block before the last one starts.
    EXPECT_EQ(record.started, c.helpers);
    EXPECT_LE(record.most, c.helpers);
    EXPECT_EQ(got, want);
  }
  // A short call (4 * 10^6 pairs at most) stays on the caller.
  platform::resetThreadRecord();
  structureFunctions(x, {{2}, 66, false});
  EXPECT_EQ(platform::threadRecord().started, 0);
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

// The partial totals of one call over the whole series are its structure
// functions' totals to the bit; blocks of the runs' length, each with its
// halo, keep every pair once, and their totals added up give the values
// within a few units in the last place.
TEST(StructurePartials, WholeAndBlocksGiveTheStructureFunctions) {
  const std::vector<double> x = walkWithGaps(3 * structure::kRun + 1234, 5, 0.01);
  StructureRequest request;
  request.orders = {1, 2, 3, 0.5};
  request.maxLag = 300;
  const StructureFunctions whole = structureFunctions(x, request);
  const StructurePartials all = structurePartials(x, x.size(), request);
  ASSERT_EQ(all.pairs, whole.pairs);
  for (std::size_t cell = 0; cell < whole.values.size(); ++cell) {
    const std::int64_t pairs = whole.pairs[cell % 300];
    if (pairs == 0) continue;
    EXPECT_EQ((all.sums[cell] + all.lost[cell]) / static_cast<double>(pairs), whole.values[cell]);
  }
  std::vector<double> total(whole.values.size(), 0.0);
  std::vector<std::int64_t> pairs(300, 0);
  for (std::size_t start = 0; start < x.size(); start += structure::kRun) {
    const std::size_t end = std::min(x.size(), start + structure::kRun + 300);
    const std::vector<double> piece(x.begin() + static_cast<std::ptrdiff_t>(start),
                                    x.begin() + static_cast<std::ptrdiff_t>(end));
    const StructurePartials part = structurePartials(piece, structure::kRun, request);
    for (std::size_t cell = 0; cell < total.size(); ++cell)
      total[cell] += part.sums[cell] + part.lost[cell];
    for (std::size_t k = 0; k < 300; ++k)
      pairs[k] += part.pairs[k];
  }
  EXPECT_EQ(pairs, whole.pairs);
  for (std::size_t cell = 0; cell < total.size(); ++cell) {
    const double value = total[cell] / static_cast<double>(pairs[cell % 300]);
    EXPECT_NEAR(value, whole.values[cell], 1e-14 * whole.values[cell]) << cell;
  }
}

}  // namespace
}  // namespace lagsf
