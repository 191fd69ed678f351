// The lag-sum kernels: the worked sums of the evaluation rule, a series whose
// sums a fused multiply-add or a wider intermediate would change, every wide
// kernel against the reference bit for bit on many kinds of series and for
// any length and lag count, the choice of kernel (also forced from the
// environment), the start-up check that refuses a wide kernel giving other
// bits, the threads a long series is summed on (the caller's cores, at most
// the count asked for, the same bits on any count), and that no worker
// thread outlives a call.
#include "numeric/lag_kernels.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "numeric/lag_block_share.h"
#include "numeric/lag_kernel_blocks.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "tests/numeric/walk.h"
#include "tests/platform/on_processors.h"
#include "tests/support/child.h"

namespace lagsf {

// Kernel names in failure messages instead of raw bytes.
void PrintTo(LagKernel kernel, std::ostream* out) {
  *out << lagKernelName(kernel);
}

namespace {

constexpr LagKernel kAllKernels[] = {LagKernel::kReference, LagKernel::kAvx2, LagKernel::kAvx512};

// Sums of lags 1..1000 over exactly the values given (on the heap, so that
// the address sanitizer sees any read past the end).
std::vector<float> sumsOf(const std::vector<float>& series, LagKernel kernel) {
  std::vector<float> sums(kLagCount, 0.0f);
  EXPECT_EQ(addLagSums(series, sums, kernel), kernel);
  return sums;
}

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The same stored result: the same bits, except that any NaN equals any
// other. Which NaN operand the hardware passes on depends on the operand order
// the compiler picks for a commutative add, and the table shows every NaN the
// same way, so its sign and payload are no part of the result.
bool sameResult(float a, float b) {
  return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b));
}

class EveryKernel : public ::testing::TestWithParam<LagKernel> {
 protected:
  void SetUp() override {
    if (!lagKernelSupported(GetParam()))
      GTEST_SKIP() << "processor lacks " << lagKernelName(GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, ::testing::ValuesIn(kAllKernels),
                         [](const auto& info) { return std::string(lagKernelName(info.param)); });

struct WorkedCase {
  const char* name;
  std::vector<float> series;  // positions 1..N
  std::vector<float> sums;    // lags 1.. ; every later lag must be +0.0
};

const WorkedCase kWorkedCases[] = {
    {"ramp", {0, 1, 2, 3, 4}, {4, 12, 18, 16}},
    // The program's file held fewer values than entered: position 3 adds its 0.0.
    {"short file", {1, 2, 0}, {5, 1}},
    // 16777217 is a tie in single precision, rounded to even; a wider
    // intermediate would keep the 2^-79 of the square and store 16777218.
    {"double rounding", {4096.0f, -0x1p-40f, 1.0f}, {16777216.0f, 16769025.0f}},
    // A square of about 1E-46 stores as 0.0; one of about 9E-46 as 2^-149.
    {"square below the range", {0.0f, 1E-23f}, {0.0f}},
    {"smallest subnormal sum", {0.0f, 3E-23f}, {0x1p-149f}},
    {"overflow", {1E20f, -1E20f}, {std::numeric_limits<float>::infinity()}},
    {"one value adds nothing", {5}, {}},
    {"no value adds nothing", {}, {}},
};

TEST_P(EveryKernel, GivesTheWorkedSums) {
  for (const WorkedCase& c : kWorkedCases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> sums = sumsOf(c.series, GetParam());
    for (std::int32_t k = 1; k <= kLagCount; ++k) {
      const float expected = k <= static_cast<std::int32_t>(c.sums.size()) ? c.sums[k - 1] : 0.0f;
      ASSERT_EQ(bitsOf(sums[k - 1]), bitsOf(expected)) << "lag " << k << ": " << sums[k - 1];
    }
  }
}

TEST_P(EveryKernel, ConstantSeriesGivesZeroForEveryLag) {
  const std::vector<float> series(kSeriesCapacity, -2.75f);
  const std::vector<float> sums = sumsOf(series, GetParam());
  for (std::int32_t k = 1; k <= kLagCount; ++k)
    ASSERT_EQ(bitsOf(sums[k - 1]), 0u) << "lag " << k;
}

// Every lag k from 2 to 98 adds 4096^2 (stored as 16777216) and then
// (1 + 2^-30)^2 = 1 + 2^-29 + 2^-60. Rounded to double the square is
// 1 + 2^-29, and 16777217 + 2^-29 is a tie in double that goes to the even
// 16777217, again a tie, stored as 16777216. A fused multiply-add rounds the
// exact 16777217 + 2^-29 + 2^-60 up to 16777217 + 2^-28 and stores 16777218;
// so does an evaluation in long double. Lags up to 98 keep the lanes of the
// first two wide blocks busy with these terms, not only the one-lag tail.
TEST_P(EveryKernel, SumsThatFusionWouldChange) {
  std::vector<float> values(100, 1.0f);
  values[0] = -4095.0f;
  values[1] = -0x1p-30f;
  const std::vector<float> sums = sumsOf(values, GetParam());
  // Lag 1: 4095^2 less a little stores 16769025; adding 1 + 2^-29 stores 16769026.
  EXPECT_EQ(sums[0], 16769026.0f);
  for (std::int32_t k = 2; k <= 99; ++k)
    ASSERT_EQ(sums[k - 1], 16777216.0f) << "lag " << k;
  for (std::int32_t k = 100; k <= kLagCount; ++k)
    ASSERT_EQ(sums[k - 1], 0.0f) << "lag " << k;
}

TEST_P(EveryKernel, AddsOntoTheSumsAlreadyThere) {
  // 0, 1, 2, 3, 4 over entries holding 0.5 each and a first entry at +Infinity.
  const std::vector<float> series = {0, 1, 2, 3, 4};
  std::vector<float> sums(kLagCount, 0.5f);
  sums[0] = std::numeric_limits<float>::infinity();
  addLagSums(series, sums, GetParam());
  EXPECT_EQ(sums[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(sums[1], 12.5f);
  EXPECT_EQ(sums[2], 18.5f);
  EXPECT_EQ(sums[3], 16.5f);
  for (std::int32_t k = 5; k <= kLagCount; ++k)
    ASSERT_EQ(sums[k - 1], 0.5f) << "lag " << k;
}

// ---------------------------------------------------------------- every kernel against the
// reference

enum class SeriesKind {
  kRandomWalk,
  kWhiteNoise,
  kWideMagnitudes,
  kSubnormalSquares,
  kSubnormalValues,
  kOverflowing,
  kNonFinite
};

struct KindCase {
  SeriesKind kind;
  const char* name;
};

const KindCase kKinds[] = {
    {SeriesKind::kRandomWalk, "random walk"},
    {SeriesKind::kWhiteNoise, "white noise"},
    {SeriesKind::kWideMagnitudes, "magnitudes 1e-30..1e30"},
    {SeriesKind::kSubnormalSquares, "squares below the normal range"},
    {SeriesKind::kSubnormalValues, "subnormal values"},
    {SeriesKind::kOverflowing, "sums overflowing to Infinity"},
    {SeriesKind::kNonFinite, "a few infinities and NaNs"},
};

// `length` values of the kind.
std::vector<float> randomSeries(SeriesKind kind, unsigned seed, std::int32_t length) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<float> series(static_cast<std::size_t>(length));
  double walk = 0.0;
  for (float& value : series) {
    const double sign = uniform(random) < 0.5 ? -1.0 : 1.0;
    switch (kind) {
      case SeriesKind::kRandomWalk:
        walk += normal(random);
        value = static_cast<float>(walk);
        break;
      case SeriesKind::kWhiteNoise:
        value = static_cast<float>(100.0 * normal(random));
        break;
      case SeriesKind::kWideMagnitudes:
        value = static_cast<float>(sign * std::pow(10.0, -30.0 + 60.0 * uniform(random)));
        break;
      case SeriesKind::kSubnormalSquares:
        // Differences of about 1E-23..1E-21: squares of 1E-46..1E-42 store
        // as zero or as subnormal sums.
        value = static_cast<float>(sign * std::pow(10.0, -23.0 + 2.0 * uniform(random)));
        break;
      case SeriesKind::kSubnormalValues:
        value = static_cast<float>(sign * 1E-39 * uniform(random));
        break;
      case SeriesKind::kOverflowing:
        value = static_cast<float>(sign * std::pow(10.0, 15.0 + 4.0 * uniform(random)));
        break;
      case SeriesKind::kNonFinite: {
        const double u = uniform(random);
        value = u < 0.0005   ? std::numeric_limits<float>::infinity()
                : u < 0.001  ? -std::numeric_limits<float>::infinity()
                : u < 0.0015 ? std::numeric_limits<float>::quiet_NaN()
                             : static_cast<float>(normal(random));
        break;
      }
    }
  }
  return series;
}

// Sums that start from values of their own (the same for every kernel), in
// a vector with a guard band after the L entries handed to the kernel: a
// kernel that wrote past its sums would change the guard.
class GuardedSums {
 public:
  static constexpr std::size_t kGuard = 17;
  GuardedSums(std::size_t lags, unsigned seed) : values_(lags + kGuard), lags_(lags) {
    std::mt19937 random(seed);
    for (float& s : values_)
      s = static_cast<float>(random() % 1000) * 0.25f;
  }
  std::span<float> sums() { return std::span(values_).first(lags_); }
  const std::vector<float>& all() const { return values_; }

 private:
  std::vector<float> values_;
  std::size_t lags_;
};

// Every kernel against the reference over `lags` lags of exactly the values
// given; the guards must come back unchanged as well.
void expectReferenceBits(const std::vector<float>& series, std::size_t lags, unsigned seed) {
  GuardedSums expected(lags, seed);
  ASSERT_EQ(addLagSums(series, expected.sums(), LagKernel::kReference), LagKernel::kReference);
  for (LagKernel kernel : {LagKernel::kAvx2, LagKernel::kAvx512}) {
    if (!lagKernelSupported(kernel)) continue;
    GuardedSums actual(lags, seed);
    ASSERT_EQ(addLagSums(series, actual.sums(), kernel), kernel);
    for (std::size_t i = 0; i < actual.all().size(); ++i) {
      ASSERT_TRUE(sameResult(actual.all()[i], expected.all()[i]))
          << lagKernelName(kernel) << (i < lags ? ", lag " : ", guard entry ") << i + 1 << ": "
          << actual.all()[i] << " instead of " << expected.all()[i];
    }
  }
}

// The program's lag count over every kind of series, from no value to a
// series longer than the program's buffer.
TEST(LagKernels, EveryKernelGivesTheReferenceBits) {
  const std::int32_t counts[] = {0, 1, 2, 3, 7, 999, 1000, 1001, 1017, 5000, 50000, 60000};
  unsigned seed = 1;
  for (const KindCase& kind : kKinds) {
    const std::vector<float> whole = randomSeries(kind.kind, seed++, 60000);
    for (std::int32_t count : counts) {
      SCOPED_TRACE(std::string(kind.name) + ", count " + std::to_string(count));
      const std::vector<float> series(whole.begin(), whole.begin() + count);
      expectReferenceBits(series, kLagCount, seed);
    }
  }
}

// Lag counts that leave a block, or a whole kernel, with lags that do not
// fill a lane group (a register holds 4 lags in AVX2, 8 in AVX-512; a block
// 32 or 64), lag counts past the series, and series long enough for threads,
// with fewer blocks than threads or many more.
TEST(LagKernels, AnyLengthAndLagCountGiveTheReferenceBits) {
  struct Case {
    std::int32_t length;
    std::size_t lags;
  };
  const Case cases[] = {
      {2, 1},       {3, 5},        {10, 9},       {100, 35},     {1000, 1},  {1000, 3},
      {1000, 7},    {1000, 61},    {1001, 1000},  {4096, 13},    {5000, 67}, {5000, 1003},
      {5000, 1007}, {20000, 2500}, {70000, 1000}, {70000, 1021}, {3, 0},
  };
  unsigned seed = 100;
  for (const Case& c : cases) {
    for (SeriesKind kind : {SeriesKind::kRandomWalk, SeriesKind::kNonFinite}) {
      SCOPED_TRACE("N " + std::to_string(c.length) + ", L " + std::to_string(c.lags) +
                   (kind == SeriesKind::kNonFinite ? ", non-finite values" : ""));
      const std::vector<float> series = randomSeries(kind, seed, c.length);
      expectReferenceBits(series, c.lags, ++seed);
    }
  }
}

// The sums of the first L lags do not depend on how many lags are asked for.
TEST(LagKernels, FewerLagsGiveTheFirstSumsOfMore) {
  const std::vector<float> series = randomSeries(SeriesKind::kRandomWalk, 5, 12345);
  std::vector<float> all(kLagCount, 0.0f);
  addLagSums(series, all);
  for (std::size_t lags : {std::size_t{1}, std::size_t{9}, std::size_t{100}, std::size_t{999}}) {
    std::vector<float> some(lags, 0.0f);
    addLagSums(series, some);
    EXPECT_EQ(std::memcmp(some.data(), all.data(), lags * sizeof(float)), 0) << lags << " lags";
  }
}

// The stoppable form: unstopped, the bits of addLagSums whatever the kernel
// and the threads; stopped before it starts, no block begins and the sums
// are left as they were; stopped by another thread while it runs, it
// returns false and the lags whose blocks had not begun keep their sums.
TEST(LagKernels, UnlessStoppedGivesTheSameBitsOrStops) {
  const std::vector<float> series = randomSeries(SeriesKind::kRandomWalk, 21, 70000);
  std::vector<float> plain(kLagCount, 0.0f);
  addLagSums(series, plain);
  std::atomic<bool> stop{false};
  std::vector<float> watched(kLagCount, 0.0f);
  EXPECT_TRUE(addLagSumsUnlessStopped(series, watched, stop));
  EXPECT_EQ(std::memcmp(watched.data(), plain.data(), plain.size() * sizeof(float)), 0);

  stop = true;
  std::vector<float> untouched(kLagCount, 7.0f);
  EXPECT_FALSE(addLagSumsUnlessStopped(series, untouched, stop));
  EXPECT_EQ(untouched, std::vector<float>(kLagCount, 7.0f));

  // Stopped 20 ms into the call. The series doubles from 2 million points
  // until the call outlasts that, on however fast a machine: a call that
  // ends first is no test of the stop, and is tried again longer.
  bool stoppedPartWay = false;
  for (std::int32_t length = 2'000'000; length <= 64'000'000 && !stoppedPartWay; length *= 2) {
    const std::vector<float> longer = randomSeries(SeriesKind::kRandomWalk, 22, length);
    std::atomic<bool> later{false};
    // No sum of squares added onto -1 stays -1: a lag still at -1 was never begun.
    std::vector<float> partial(kLagCount, -1.0f);
    std::thread stopper([&later] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      later = true;
    });
    const bool whole = addLagSumsUnlessStopped(longer, partial, later);
    stopper.join();
    stoppedPartWay = !whole && partial.back() == -1.0f;
  }
  EXPECT_TRUE(stoppedPartWay) << "no call was stopped part-way, even at 64 million points";
}

// A series too long for the kernels is refused before any value is read: the
// values lie in address space that cannot be read at all.
TEST(LagKernels, RefusesASeriesTooLongWithoutReadingIt) {
  const std::size_t length = kMaxSeriesLength + 1;
  void* space = ::mmap(nullptr, length * sizeof(float), PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (space == MAP_FAILED) GTEST_SKIP() << "no room for the address space";
  const std::span<const float> series(static_cast<const float*>(space), length);
  std::vector<float> sums(kLagCount, 0.5f);
  for (LagKernel kernel : kAllKernels) {
    SCOPED_TRACE(lagKernelName(kernel));
    EXPECT_THROW(addLagSums(series, sums, kernel), std::length_error);
  }
  EXPECT_EQ(sums, std::vector<float>(kLagCount, 0.5f));
  ::munmap(space, length * sizeof(float));
}

// Room for a series whose last value is the last bytes before a page that
// cannot be read: a kernel that reads one position past the series faults
// there, in a Release build as well, where no sanitizer watches.
class SeriesBeforeAnUnreadablePage {
 public:
  explicit SeriesBeforeAnUnreadablePage(std::size_t maxLength) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    readable_ = (maxLength * sizeof(float) + page - 1) / page * page;
    size_ = readable_ + page;
    void* space =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (space == MAP_FAILED) return;
    base_ = static_cast<char*>(space);
    if (::mprotect(base_ + readable_, page, PROT_NONE) != 0) {
      ::munmap(base_, size_);
      base_ = nullptr;
    }
  }
  ~SeriesBeforeAnUnreadablePage() {
    if (base_ != nullptr) ::munmap(base_, size_);
  }
  SeriesBeforeAnUnreadablePage(const SeriesBeforeAnUnreadablePage&) = delete;
  SeriesBeforeAnUnreadablePage& operator=(const SeriesBeforeAnUnreadablePage&) = delete;

  bool ready() const { return base_ != nullptr; }

  // Copies `values` so that the last one ends where the unreadable page begins.
  std::span<const float> place(const std::vector<float>& values) {
    float* start = reinterpret_cast<float*>(base_ + readable_) - values.size();
    std::memcpy(start, values.data(), values.size() * sizeof(float));
    return {start, values.size()};
  }

 private:
  char* base_ = nullptr;
  std::size_t readable_ = 0;
  std::size_t size_ = 0;
};

// The bytes of the sums of each lag count in turn, formed by `kernel`.
std::string sumBytes(std::span<const float> series, std::span<const std::size_t> lagCounts,
                     LagKernel kernel) {
  std::string bytes;
  for (std::size_t lags : lagCounts) {
    std::vector<float> sums(lags, 0.0f);
    addLagSums(series, sums, kernel);
    bytes.append(reinterpret_cast<const char*>(sums.data()), lags * sizeof(float));
  }
  return bytes;
}

// The last terms of a block, where its lags run out one after another, and
// the lags that do not fill a lane group read the positions nearest the end
// of the series: lengths and lag counts around the lane groups (4, 8) and the
// blocks (32, 64), and series long enough for threads. Each length runs in a
// child, so that a read past the series shows as its fault.
TEST_P(EveryKernel, ReadsNothingPastTheLastValue) {
  const std::int32_t lengths[] = {2, 3, 5, 8, 9, 17, 33, 64, 65, 100, 257, 1000, 1001, 5000};
  const std::size_t lagCounts[] = {1, 3, 4, 7, 8, 9, 31, 32, 35, 63, 64, 65, 100, 1000};
  const std::vector<float> whole = randomSeries(SeriesKind::kRandomWalk, 31, 5000);
  SeriesBeforeAnUnreadablePage room(whole.size());
  ASSERT_TRUE(room.ready()) << "no room for the series and its unreadable page";
  for (std::int32_t length : lengths) {
    SCOPED_TRACE("N " + std::to_string(length));
    const std::vector<float> values(whole.begin(), whole.begin() + length);
    const std::string expected = sumBytes(values, lagCounts, LagKernel::kReference);
    const LagKernel kernel = GetParam();
    test::ChildResult result = test::runInChild([&] {
      const std::string bytes = sumBytes(room.place(values), lagCounts, kernel);
      platform::writeAll(platform::kStandardOutput, bytes.data(), bytes.size());
    });
    ASSERT_EQ(result.signal, 0) << "the kernel read past the last value";
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out == expected) << "other sums than the reference's";
  }
}

// ---------------------------------------------------------------- choice of kernel

LagKernel widestSupported() {
  if (lagKernelSupported(LagKernel::kAvx512)) return LagKernel::kAvx512;
  if (lagKernelSupported(LagKernel::kAvx2)) return LagKernel::kAvx2;
  return LagKernel::kReference;
}

TEST(LagKernels, ChoosesTheWidestKernelOfTheProcessor) {
  const std::vector<float> series = {0, 1, 2, 3, 4};
  std::vector<float> sums(kLagCount, 0.0f);
  EXPECT_EQ(selectedLagKernel(), widestSupported());
  EXPECT_EQ(addLagSums(series, sums), widestSupported());
  EXPECT_EQ(sums[2], 18.0f);
  EXPECT_TRUE(lagKernelSupported(LagKernel::kReference));
}

TEST(LagKernels, EnvironmentForcesTheKernel) {
  struct Case {
    std::optional<std::string> value;
    LagKernel expected;
  };
  const Case cases[] = {
      {std::nullopt, widestSupported()},
      {"reference", LagKernel::kReference},
      {"avx2", lagKernelSupported(LagKernel::kAvx2) ? LagKernel::kAvx2 : LagKernel::kReference},
      {"avx512", widestSupported()},
      {"fastest-please", widestSupported()},  // an unknown name changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    test::ChildOptions options;
    options.env.push_back({"LAGSF_KERNEL", c.value});
    const test::ChildResult result = test::runInChild(
        [] {
          // Also past the threading threshold, so that the threaded path reports too.
          std::vector<float> series(20000, 0.0f);
          for (std::size_t i = 0; i < 5; ++i)
            series[i] = static_cast<float>(i);
          std::vector<float> sums(kLagCount, 0.0f);
          std::string line = lagKernelName(addLagSums(std::span(series).first(5), sums));
          line += sums[3] == 16.0f ? " ok" : " wrong";
          line += ' ';
          line += lagKernelName(addLagSums(series, sums));
          platform::writeAll(platform::kStandardOutput, line.data(), line.size());
        },
        options);
    const std::string name = lagKernelName(c.expected);
    EXPECT_EQ(result.out, name + " ok " + name);
    EXPECT_EQ(result.status, 0);
  }
}

// ---------------------------------------------------------------- start-up check

// A wide kernel gone wrong as a compiler could make it: every term a fused
// multiply-add, rounded once instead of twice. Most sums keep their bits;
// those of a series built for the purpose do not.
void fusedBlock(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
                std::int32_t lagCount, std::int32_t firstTerm, std::int32_t lastTerm) {
  for (std::int32_t k = firstLag; k < firstLag + lagCount; ++k) {
    float sum = sums[k - 1];
    for (std::int32_t j = firstTerm; j <= count - k && j <= lastTerm; ++j) {
      const double d = static_cast<double>(series[j + k - 1]) - static_cast<double>(series[j - 1]);
      sum = static_cast<float>(std::fma(d, d, static_cast<double>(sum)));
    }
    sums[k - 1] = sum;
  }
}

// Puts faulty block routines in place of the real ones and makes the
// kernels check themselves again; puts everything back afterwards.
class StartUpCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lagKernelSupported(LagKernel::kAvx2) && !lagKernelSupported(LagKernel::kAvx512))
      GTEST_SKIP() << "no wide kernel to check";
    saved_ = kernels::wideKernelRoutines();
    kernels::forgetSelfChecks();
  }
  void TearDown() override {
    kernels::wideKernelRoutines() = saved_;
    kernels::forgetSelfChecks();
  }
  kernels::WideKernelRoutines saved_{};
};

TEST_F(StartUpCheck, AWideKernelGivingOtherBitsGivesWayToANarrowerOne) {
  // The series whose sums fusion changes (see SumsThatFusionWouldChange),
  // longer than one thread's share.
  std::vector<float> series(20000, 1.0f);
  series[0] = -4095.0f;
  series[1] = -0x1p-30f;
  std::vector<float> expected(kLagCount, 0.0f);
  addLagSums(series, expected, LagKernel::kReference);
  ASSERT_EQ(expected[1], 16777216.0f);

  const bool avx2 = lagKernelSupported(LagKernel::kAvx2);
  struct Case {
    const char* name;
    bool avx2Faulty;
    bool avx512Faulty;
    LagKernel wanted;
    LagKernel expected;
  };
  const Case cases[] = {
      {"every wide kernel faulty", true, true, LagKernel::kAvx512, LagKernel::kReference},
      {"AVX2 faulty, asked for", true, false, LagKernel::kAvx2, LagKernel::kReference},
      {"AVX-512 faulty", false, true, LagKernel::kAvx512,
       avx2 ? LagKernel::kAvx2 : LagKernel::kReference},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernels::wideKernelRoutines() = saved_;
    if (c.avx2Faulty) kernels::wideKernelRoutines().avx2 = fusedBlock;
    if (c.avx512Faulty) kernels::wideKernelRoutines().avx512 = fusedBlock;
    kernels::forgetSelfChecks();
    std::vector<float> sums(kLagCount, 0.0f);
    EXPECT_EQ(addLagSums(series, sums, c.wanted), c.expected);
    EXPECT_EQ(std::memcmp(sums.data(), expected.data(), kLagCount * sizeof(float)), 0)
        << "lag 2: " << sums[1];
  }
  // The default choice makes the same check.
  kernels::wideKernelRoutines().avx2 = fusedBlock;
  kernels::wideKernelRoutines().avx512 = fusedBlock;
  kernels::forgetSelfChecks();
  EXPECT_EQ(selectedLagKernel(), LagKernel::kReference);
  std::vector<float> sums(kLagCount, 0.0f);
  EXPECT_EQ(addLagSums(series, sums), LagKernel::kReference);
  EXPECT_EQ(sums[1], 16777216.0f);
}

// The check passes the real kernels: a check that refused every wide kernel
// would leave the program correct but slow.
TEST_F(StartUpCheck, TheRealKernelsPass) {
  for (LagKernel kernel : {LagKernel::kAvx2, LagKernel::kAvx512}) {
    if (!lagKernelSupported(kernel)) continue;
    std::vector<float> sums(kLagCount, 0.0f);
    EXPECT_EQ(addLagSums(std::vector<float>{0, 1, 2}, sums, kernel), kernel);
  }
}

#if !LAGSF_WIDE_KERNELS
TEST(LagKernels, ABuildWithoutWideKernelsRunsTheReference) {
  EXPECT_FALSE(lagKernelSupported(LagKernel::kAvx2));
  EXPECT_FALSE(lagKernelSupported(LagKernel::kAvx512));
  std::vector<float> sums(kLagCount, 0.0f);
  EXPECT_EQ(addLagSums(std::vector<float>{0, 1, 2}, sums, LagKernel::kAvx512),
            LagKernel::kReference);
  EXPECT_EQ(sums[0], 2.0f);
}
#endif

// ---------------------------------------------------------------- threads

std::size_t threadsOfThisProcess() {
  std::size_t count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(tasks);
  return count;
}

// The threads of this process once they are back to `count`, or after 10 s
// (a guard against a hung suite, not a measure of speed). A joined thread
// leaves /proc/self/task a moment after the join returns: the kernel wakes
// the joiner when the thread lets go of its memory, before it takes the
// thread out of the process's list.
std::size_t threadsOnceBackTo(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t now = threadsOfThisProcess();
  while (now != count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    now = threadsOfThisProcess();
  }
  return now;
}

TEST(LagKernels, NoThreadOutlivesTheCall) {
  const std::vector<float> series = randomSeries(SeriesKind::kRandomWalk, 7, kSeriesCapacity);
  const std::size_t before = threadsOfThisProcess();
  ASSERT_GT(before, 0u);
  for (LagKernel kernel : kAllKernels) {
    if (!lagKernelSupported(kernel)) continue;
    std::vector<float> sums(kLagCount, 0.0f);
    addLagSums(series, sums, kernel);
    EXPECT_EQ(threadsOnceBackTo(before), before) << lagKernelName(kernel);
  }
}

// A long series is summed on one thread a core of the caller's mask, at
// most the threads asked for, under the limit in force, never more; the
// bits are the same on any count. With the reference kernel (a build
// without wide kernels) it is always the caller alone.
TEST(LagKernels, ThreadsAreTheCallersCoresAtMostAndChangeNoBit) {
  const std::vector<float> series = randomSeries(SeriesKind::kRandomWalk, 8, kSeriesCapacity);
  std::vector<float> want(kLagCount, 0.0f);
  addLagSums(series, want, LagKernel::kReference);
  const bool wide = selectedLagKernel() != LagKernel::kReference;
  struct Case {
    std::size_t cores;  // the mask's processors
    int threads;        // asked for (0: no limit of its own)
    int limit;          // a CoreLimit around the call (0: none)
    int helpers;        // the threads started besides the caller
  };
  const Case cases[] = {{1, 0, 0, 0}, {2, 0, 0, 1}, {2, 1, 0, 0}, {2, 8, 0, 1},
                        {2, 0, 1, 0}, {3, 0, 0, 2}, {3, 2, 0, 1}, {3, 0, 2, 1}};
  for (const Case& c : cases) {
    const std::vector<int> processors = test::firstProcessors(c.cores);
    if (processors.empty()) continue;
    SCOPED_TRACE(testing::Message()
                 << c.cores << " cores, threads " << c.threads << ", limit " << c.limit);
    std::vector<float> sums(kLagCount, 0.0f);
    std::vector<float> stopped(kLagCount, 0.0f);
    platform::ThreadRecord record;
    ASSERT_TRUE(test::runOnProcessors(processors, [&] {
      const platform::CoreLimit limit(c.limit);
      platform::resetThreadRecord();
      addLagSumsOnThreads(series, sums, c.threads);
      const std::atomic<bool> never{false};
      addLagSumsUnlessStopped(series, stopped, never, c.threads);
      record = platform::threadRecord();
    }));
    EXPECT_EQ(record.most, wide ? c.helpers : 0);
    EXPECT_EQ(record.running, 0);
    EXPECT_TRUE(test::sameBits(sums, want));
    EXPECT_TRUE(test::sameBits(stopped, want));
  }
}

// A series cut into blocks, each given with its halo (the lags' count of
// values after it, or what is left) and the sums the blocks before it left,
// gets the whole series' bits with every kernel, whatever the block's length
// against the lags: shorter than the halo, one value, not dividing N.
TEST(BlockLagSums, BlocksInTurnGiveTheWholeSeriesBits) {
  const std::vector<float> series = test::randomWalk(5003, 77);
  constexpr std::size_t kLags = 700;
  for (const LagKernel kernel : kAllKernels) {
    if (!lagKernelSupported(kernel)) continue;
    std::vector<float> whole(kLags, 0.0f);
    addLagSums(series, whole, kernel);
    for (const std::size_t block : {std::size_t{1}, std::size_t{333}, kLags, std::size_t{4096}}) {
      std::vector<float> sums(kLags, 0.0f);
      for (std::size_t start = 0; start < series.size(); start += block) {
        const std::size_t end = std::min(series.size(), start + block + kLags);
        // On the heap, exactly the block and its halo: a read past them is seen.
        const std::vector<float> piece(series.begin() + static_cast<std::ptrdiff_t>(start),
                                       series.begin() + static_cast<std::ptrdiff_t>(end));
        kernels::addLagSumsThreaded(piece, sums, kernel, 2, nullptr,
                                    static_cast<std::int32_t>(std::min(block, piece.size())));
      }
      EXPECT_TRUE(test::sameBits(sums, whole)) << lagKernelName(kernel) << ", block " << block;
    }
  }
  // The public entry, with the kernel addLagSums chooses.
  std::vector<float> whole(kLags, 0.0f);
  addLagSums(series, whole);
  std::vector<float> sums(kLags, 0.0f);
  const std::atomic<bool> stop{false};
  const std::span<const float> all(series);
  EXPECT_TRUE(addBlockLagSums(all.first(3000), 2300, sums, stop));
  EXPECT_TRUE(addBlockLagSums(all.subspan(2300), 4000, sums, stop, 1));
  EXPECT_TRUE(test::sameBits(sums, whole));
}

}  // namespace
}  // namespace lagsf
