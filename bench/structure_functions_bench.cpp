// Structure functions of every order at scale: N values (10^5 and 10^6),
// orders 1..6 (one pass by multiplication), lags 1..1000, on the cores the
// process may use (and on one, threads:1); the same with 1 % of the values
// gaps (the gapped path for the runs that read one); the signed means; and a
// non-whole order (pow) for the cost of the slow path. Run pinned, e.g.:
//   taskset -c 12,13 build/default/bench/structure_functions_bench --benchmark_min_time=2
//
// The floor: a difference and its six powers are 1 subtraction, 1 abs, 5
// multiplications and 6 additions per vector of 8 pairs, 7 of them on the
// two add pipes of this processor, so 3.5 cycles per 8 pairs; 10^9 pairs
// (10^6 values, 1,000 lags) take 4.4 * 10^8 cycles, 55 ms on two cores at
// 4 GHz. The counter x_add_bound is the time taken over that floor (Google
// Benchmark prints it with an "s", as the inverse of a rate).
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "numeric/structure_functions.h"

namespace {

std::vector<double> randomWalk(std::size_t n, double gapShare = 0.0) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> step;
  std::uniform_real_distribution<double> u;
  std::vector<double> x(n);
  double v = 0.0;
  for (double& e : x) {
    v += step(random);
    e = u(random) < gapShare ? NAN : v;
  }
  return x;
}

constexpr int kLags = 1000;

// Pairs of lags 1..kLags in n values.
double pairsOf(std::size_t n) {
  return static_cast<double>(n) * kLags - kLags * (kLags + 1) / 2.0;
}

void run(benchmark::State& state, const lagsf::StructureRequest& request, double gapShare) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<double> x = randomWalk(n, gapShare);
  for (auto _ : state)
    benchmark::DoNotOptimize(lagsf::structureFunctions(x, request));
  state.counters["pairs/s"] =
      benchmark::Counter(pairsOf(n), benchmark::Counter::kIsIterationInvariantRate);
}

void wholeOrders(benchmark::State& state) {
  const lagsf::StructureRequest request{{1, 2, 3, 4, 5, 6}, kLags, false};
  run(state, request, 0.0);
  // The time taken over 3.5 cycles per 8 pairs on two cores at 4 GHz.
  const double bound = pairsOf(static_cast<std::size_t>(state.range(0))) / 8 * 3.5 / 2 / 4e9;
  state.counters["x_add_bound"] = benchmark::Counter(
      bound, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(wholeOrders)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void wholeOrdersOneThread(benchmark::State& state) {
  run(state, {{1, 2, 3, 4, 5, 6}, kLags, false, 1}, 0.0);
}
BENCHMARK(wholeOrdersOneThread)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void wholeOrdersWithGaps(benchmark::State& state) {
  run(state, {{1, 2, 3, 4, 5, 6}, kLags, false}, 0.01);
}
BENCHMARK(wholeOrdersWithGaps)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void signedOrders(benchmark::State& state) {
  run(state, {{1, 2, 3, 4, 5, 6}, kLags, true}, 0.0);
}
BENCHMARK(signedOrders)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void halfOrder(benchmark::State& state) {
  run(state, {{0.5}, kLags, false}, 0.0);
}
BENCHMARK(halfOrder)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
