// The lag-sum kernels: the worked sums of the evaluation rule, a series whose
// sums a fused multiply-add or a wider intermediate would change, every wide
// kernel against the reference bit for bit on many kinds of series, the
// choice of kernel (also forced from the environment), and that no worker
// thread outlives a call.
#include "numeric/lag_kernels.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/child.h"

namespace lagsf {

// Kernel names in failure messages instead of raw bytes.
void PrintTo(LagKernel kernel, std::ostream* out) {
  *out << lagKernelName(kernel);
}

namespace {

constexpr LagKernel kAllKernels[] = {LagKernel::kReference, LagKernel::kAvx2, LagKernel::kAvx512};

// A series buffer as the program has it: exactly kSeriesCapacity positions,
// zero where nothing was put (on the heap, so that the address sanitizer sees
// any read past its end).
std::vector<float> seriesBuffer(const std::vector<float>& values) {
  std::vector<float> buffer(kSeriesCapacity, 0.0f);
  std::copy(values.begin(), values.end(), buffer.begin());
  return buffer;
}

std::vector<float> sumsOf(const std::vector<float>& buffer, std::int32_t count, LagKernel kernel) {
  std::vector<float> sums(kLagCount, 0.0f);
  EXPECT_EQ(addLagSums(buffer.data(), count, sums.data(), kernel), kernel);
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
  std::vector<float> values;  // positions 1.. of the series; the rest of the buffer is 0.0
  std::int32_t count;
  std::vector<float> sums;  // lags 1.. ; every later lag must be +0.0
};

const WorkedCase kWorkedCases[] = {
    {"ramp", {0, 1, 2, 3, 4}, 5, {4, 12, 18, 16}},
    // The file held fewer values than entered: position 3 adds its 0.0.
    {"short file", {1, 2}, 3, {5, 1}},
    // 16777217 is a tie in single precision, rounded to even; a wider
    // intermediate would keep the 2^-79 of the square and store 16777218.
    {"double rounding", {4096.0f, -0x1p-40f, 1.0f}, 3, {16777216.0f, 16769025.0f}},
    // A square of about 1E-46 stores as 0.0; one of about 9E-46 as 2^-149.
    {"square below the range", {0.0f, 1E-23f}, 2, {0.0f}},
    {"smallest subnormal sum", {0.0f, 3E-23f}, 2, {0x1p-149f}},
    {"overflow", {1E20f, -1E20f}, 2, {std::numeric_limits<float>::infinity()}},
    {"count one adds nothing", {5, 7, 9}, 1, {}},
    {"count zero adds nothing", {5, 7, 9}, 0, {}},
    {"negative count adds nothing", {5, 7, 9}, -3, {}},
};

TEST_P(EveryKernel, GivesTheWorkedSums) {
  for (const WorkedCase& c : kWorkedCases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> sums = sumsOf(seriesBuffer(c.values), c.count, GetParam());
    for (std::int32_t k = 1; k <= kLagCount; ++k) {
      const float expected = k <= static_cast<std::int32_t>(c.sums.size()) ? c.sums[k - 1] : 0.0f;
      ASSERT_EQ(bitsOf(sums[k - 1]), bitsOf(expected)) << "lag " << k << ": " << sums[k - 1];
    }
  }
}

TEST_P(EveryKernel, ConstantSeriesGivesZeroForEveryLag) {
  const std::vector<float> buffer(kSeriesCapacity, -2.75f);
  const std::vector<float> sums = sumsOf(buffer, kSeriesCapacity, GetParam());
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
  const std::vector<float> sums = sumsOf(seriesBuffer(values), 100, GetParam());
  // Lag 1: 4095^2 less a little stores 16769025; adding 1 + 2^-29 stores 16769026.
  EXPECT_EQ(sums[0], 16769026.0f);
  for (std::int32_t k = 2; k <= 99; ++k)
    ASSERT_EQ(sums[k - 1], 16777216.0f) << "lag " << k;
  for (std::int32_t k = 100; k <= kLagCount; ++k)
    ASSERT_EQ(sums[k - 1], 0.0f) << "lag " << k;
}

TEST_P(EveryKernel, AddsOntoTheSumsAlreadyThere) {
  // 0, 1, 2, 3, 4 over entries holding 0.5 each and a first entry at +Infinity.
  const std::vector<float> buffer = seriesBuffer({0, 1, 2, 3, 4});
  std::vector<float> sums(kLagCount, 0.5f);
  sums[0] = std::numeric_limits<float>::infinity();
  addLagSums(buffer.data(), 5, sums.data(), GetParam());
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

// A whole buffer of the kind; positions past the count are filled as well,
// so that a kernel that read past the count would get other sums.
std::vector<float> randomSeries(SeriesKind kind, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<float> series(kSeriesCapacity);
  double walk = 0.0;
  for (std::int32_t i = 0; i < kSeriesCapacity; ++i) {
    const double sign = uniform(random) < 0.5 ? -1.0 : 1.0;
    switch (kind) {
      case SeriesKind::kRandomWalk:
        walk += normal(random);
        series[i] = static_cast<float>(walk);
        break;
      case SeriesKind::kWhiteNoise:
        series[i] = static_cast<float>(100.0 * normal(random));
        break;
      case SeriesKind::kWideMagnitudes:
        series[i] = static_cast<float>(sign * std::pow(10.0, -30.0 + 60.0 * uniform(random)));
        break;
      case SeriesKind::kSubnormalSquares:
        // Differences of about 1E-23..1E-21: squares of 1E-46..1E-42 store
        // as zero or as subnormal sums.
        series[i] = static_cast<float>(sign * std::pow(10.0, -23.0 + 2.0 * uniform(random)));
        break;
      case SeriesKind::kSubnormalValues:
        series[i] = static_cast<float>(sign * 1E-39 * uniform(random));
        break;
      case SeriesKind::kOverflowing:
        series[i] = static_cast<float>(sign * std::pow(10.0, 15.0 + 4.0 * uniform(random)));
        break;
      case SeriesKind::kNonFinite: {
        const double u = uniform(random);
        series[i] = u < 0.0005   ? std::numeric_limits<float>::infinity()
                    : u < 0.001  ? -std::numeric_limits<float>::infinity()
                    : u < 0.0015 ? std::numeric_limits<float>::quiet_NaN()
                                 : static_cast<float>(normal(random));
        break;
      }
    }
  }
  return series;
}

TEST(LagKernels, EveryKernelGivesTheReferenceBits) {
  const std::int32_t counts[] = {0, 1, 2, 3, 7, 999, 1000, 1001, 1017, 5000, 50000, 60000};
  unsigned seed = 1;
  for (const KindCase& kind : kKinds) {
    const std::vector<float> series = randomSeries(kind.kind, seed++);
    // Sums start from values of their own, the same for every kernel.
    std::vector<float> start(kLagCount);
    std::mt19937 random(seed);
    for (float& s : start)
      s = static_cast<float>(random() % 1000) * 0.25f;
    for (std::int32_t count : counts) {
      SCOPED_TRACE(std::string(kind.name) + ", count " + std::to_string(count));
      std::vector<float> expected = start;
      ASSERT_EQ(addLagSums(series.data(), count, expected.data(), LagKernel::kReference),
                LagKernel::kReference);
      for (LagKernel kernel : {LagKernel::kAvx2, LagKernel::kAvx512}) {
        if (!lagKernelSupported(kernel)) continue;
        std::vector<float> actual = start;
        ASSERT_EQ(addLagSums(series.data(), count, actual.data(), kernel), kernel);
        for (std::int32_t k = 1; k <= kLagCount; ++k) {
          ASSERT_TRUE(sameResult(actual[k - 1], expected[k - 1]))
              << lagKernelName(kernel) << ", lag " << k << ": " << actual[k - 1] << " instead of "
              << expected[k - 1];
        }
      }
    }
  }
}

// A count past the buffer is the whole buffer, and nothing past it is read
// (the address sanitizer would stop a read past the end of the vector).
TEST(LagKernels, CountPastTheBufferIsTheWholeBuffer) {
  const std::vector<float> series = randomSeries(SeriesKind::kWhiteNoise, 99);
  for (LagKernel kernel : kAllKernels) {
    if (!lagKernelSupported(kernel)) continue;
    SCOPED_TRACE(lagKernelName(kernel));
    std::vector<float> whole(kLagCount, 0.0f), past(kLagCount, 0.0f);
    addLagSums(series.data(), kSeriesCapacity, whole.data(), kernel);
    addLagSums(series.data(), std::numeric_limits<std::int32_t>::max(), past.data(), kernel);
    EXPECT_EQ(std::memcmp(whole.data(), past.data(), kLagCount * sizeof(float)), 0);
  }
}

// ---------------------------------------------------------------- choice of kernel

LagKernel widestSupported() {
  if (lagKernelSupported(LagKernel::kAvx512)) return LagKernel::kAvx512;
  if (lagKernelSupported(LagKernel::kAvx2)) return LagKernel::kAvx2;
  return LagKernel::kReference;
}

TEST(LagKernels, ChoosesTheWidestKernelOfTheProcessor) {
  const std::vector<float> buffer = seriesBuffer({0, 1, 2, 3, 4});
  std::vector<float> sums(kLagCount, 0.0f);
  EXPECT_EQ(selectedLagKernel(), widestSupported());
  EXPECT_EQ(addLagSums(buffer.data(), 5, sums.data()), widestSupported());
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
          std::vector<float> buffer = seriesBuffer({0, 1, 2, 3, 4});
          std::vector<float> sums(kLagCount, 0.0f);
          std::string line = lagKernelName(addLagSums(buffer.data(), 5, sums.data()));
          line += sums[3] == 16.0f ? " ok" : " wrong";
          line += ' ';
          line += lagKernelName(addLagSums(buffer.data(), 20000, sums.data()));
          platform::writeAll(platform::kStandardOutput, line.data(), line.size());
        },
        options);
    const std::string name = lagKernelName(c.expected);
    EXPECT_EQ(result.out, name + " ok " + name);
    EXPECT_EQ(result.status, 0);
  }
}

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

TEST(LagKernels, NoThreadOutlivesTheCall) {
  const std::vector<float> series = randomSeries(SeriesKind::kRandomWalk, 7);
  const std::size_t before = threadsOfThisProcess();
  ASSERT_GT(before, 0u);
  for (LagKernel kernel : kAllKernels) {
    if (!lagKernelSupported(kernel)) continue;
    std::vector<float> sums(kLagCount, 0.0f);
    addLagSums(series.data(), kSeriesCapacity, sums.data(), kernel);
    EXPECT_EQ(threadsOfThisProcess(), before) << lagKernelName(kernel);
  }
}

}  // namespace
}  // namespace lagsf
