// The lag-sum kernels at N = 5,000 and 50,000 points: the reference loop, and
// each wide kernel on one thread and on every processor it may use. The bar:
// at N = 50,000 the fastest kernel takes at least 30 times less time than the
// reference in the same run.
//
// And a long series, N = 1,000,000 and L = 1,000, with the kernel the program
// would choose: terms per second, and its sums checked bit for bit against
// the reference kernel on a sample of lags (a run whose sums differ is
// reported as an error, not timed).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/lag_kernel_blocks.h"
#include "numeric/lag_kernels.h"

namespace {

using lagsf::LagKernel;

constexpr std::int32_t kLongSeries = 1000000;

// A random walk of the longest series measured; each run takes its first N values.
const std::vector<float>& series() {
  static const std::vector<float> buffer = [] {
    std::vector<float> values(kLongSeries);
    std::mt19937_64 random(2024);
    std::normal_distribution<double> step(0.0, 1.0);
    double walk = 0.0;
    for (float& v : values)
      v = static_cast<float>(walk += step(random));
    return values;
  }();
  return buffer;
}

// Arguments: point count, kernel, largest number of threads.
void lagSums(benchmark::State& state) {
  lagsf::FpEnvironment::establish();
  const auto count = static_cast<std::int32_t>(state.range(0));
  const auto kernel = static_cast<LagKernel>(state.range(1));
  const auto threads = static_cast<int>(state.range(2));
  if (!lagsf::lagKernelSupported(kernel)) {
    state.SkipWithError("the processor lacks this kernel");
    return;
  }
  std::vector<float> sums(lagsf::kLagCount);
  for (auto _ : state) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    lagsf::kernels::addLagSumsThreaded(std::span(series()).first(static_cast<std::size_t>(count)),
                                       sums, kernel, threads);
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(lagsf::lagKernelName(kernel));
  // Terms formed per second.
  std::int64_t terms = 0;
  for (std::int32_t k = 1; k <= lagsf::kLagCount; ++k)
    terms += count > k ? count - k : 0;
  state.SetItemsProcessed(state.iterations() * terms);
}

// Lag k of the series by the evaluation rule itself, term by term.
float lagSumByTheRule(std::span<const float> values, std::int32_t k) {
  float sum = 0.0f;
  for (std::size_t j = 0; j + static_cast<std::size_t>(k) < values.size(); ++j) {
    const double d = static_cast<double>(values[j + static_cast<std::size_t>(k)]) -
                     static_cast<double>(values[j]);
    sum = static_cast<float>(d * d + static_cast<double>(sum));
  }
  return sum;
}

// True when `sums` (lags 1..1000 of `values`) has the reference bits on a
// sample of lags: the first eight from the reference kernel, the others
// (lane-group edges, block edges, the last lags) by the rule.
bool sampleMatchesReference(std::span<const float> values, const std::vector<float>& sums) {
  std::vector<float> first(8, 0.0f);
  lagsf::addLagSums(values, first, LagKernel::kReference);
  if (std::memcmp(first.data(), sums.data(), first.size() * sizeof(float)) != 0) return false;
  for (std::int32_t k : {31, 32, 33, 63, 64, 65, 97, 500, 961, 999, 1000}) {
    const float expected = lagSumByTheRule(values, k);
    if (std::memcmp(&expected, &sums[static_cast<std::size_t>(k - 1)], sizeof expected) != 0)
      return false;
  }
  return true;
}

// N = 1,000,000 and L = 1,000 with the kernel the program would choose, on
// every processor it may use.
void longSeries(benchmark::State& state) {
  lagsf::FpEnvironment::establish();
  const std::span<const float> values(series());
  std::vector<float> sums(lagsf::kLagCount);
  LagKernel ran = LagKernel::kReference;
  for (auto _ : state) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    ran = lagsf::addLagSums(values, sums);
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  if (!sampleMatchesReference(values, sums)) {
    state.SkipWithError("sums differ from the reference kernel");
    return;
  }
  state.SetLabel(std::string(lagsf::lagKernelName(ran)) + ", sample of lags = reference");
  std::int64_t terms = 0;
  for (std::int32_t k = 1; k <= lagsf::kLagCount; ++k)
    terms += kLongSeries - k;
  state.SetItemsProcessed(state.iterations() * terms);
}

BENCHMARK(longSeries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr int kReference = static_cast<int>(LagKernel::kReference);
constexpr int kAvx2 = static_cast<int>(LagKernel::kAvx2);
constexpr int kAvx512 = static_cast<int>(LagKernel::kAvx512);

BENCHMARK(lagSums)
    ->ArgNames({"N", "kernel", "threads"})
    ->Args({5000, kReference, 1})
    ->Args({50000, kReference, 1})
    ->Args({5000, kAvx2, 1})
    ->Args({5000, kAvx2, 8})
    ->Args({50000, kAvx2, 1})
    ->Args({50000, kAvx2, 8})
    ->Args({5000, kAvx512, 1})
    ->Args({5000, kAvx512, 8})
    ->Args({50000, kAvx512, 1})
    ->Args({50000, kAvx512, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
