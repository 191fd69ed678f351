// The lag-sum kernels at N = 5,000 and 50,000 points: the reference loop, and
// each wide kernel on one thread and on every processor it may use. The bar:
// at N = 50,000 the fastest kernel takes at least 30 times less time than the
// reference in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/lag_kernel_blocks.h"
#include "numeric/lag_kernels.h"

namespace {

using lagsf::LagKernel;

// A random walk of the longest series measured; each run takes its first N values.
const std::vector<float>& series() {
  static const std::vector<float> buffer = [] {
    std::vector<float> values(lagsf::kSeriesCapacity);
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
