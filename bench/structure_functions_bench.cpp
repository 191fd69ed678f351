// Structure functions of every order at scale: N values (10^5 and 10^6),
// orders 1..6 (one pass by multiplication), lags 1..1000, on the processors
// the process may use; and a non-whole order (pow) beside them for the cost
// of the slow path. Run:
//   build/default/bench/structure_functions_bench --benchmark_min_time=2
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "numeric/structure_functions.h"

namespace {

std::vector<double> randomWalk(std::size_t n) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> step;
  std::vector<double> x(n);
  double v = 0.0;
  for (double& e : x)
    e = (v += step(random));
  return x;
}

void wholeOrders(benchmark::State& state) {
  const std::vector<double> x = randomWalk(static_cast<std::size_t>(state.range(0)));
  const lagsf::StructureRequest request{{1, 2, 3, 4, 5, 6}, 1000, false};
  for (auto _ : state)
    benchmark::DoNotOptimize(lagsf::structureFunctions(x, request));
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * 1000.0,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(wholeOrders)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void halfOrder(benchmark::State& state) {
  const std::vector<double> x = randomWalk(static_cast<std::size_t>(state.range(0)));
  const lagsf::StructureRequest request{{0.5}, 1000, false};
  for (auto _ : state)
    benchmark::DoNotOptimize(lagsf::structureFunctions(x, request));
}
BENCHMARK(halfOrder)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
