// Structure functions of every order: for lags k = 1..L and orders q > 0,
//
//   S_q(k) = (1 / P(k)) * sum over pairs (j, j + k) of |x[j + k] - x[j]|^q
//
// where the pairs are those whose two values are both present: a NaN in the
// series is a gap, and every pair that touches one is left out; P(k) is the
// number of pairs that remain (N - k without gaps). On request, the signed
// mean of (x[j + k] - x[j])^q for odd whole orders too (the third order's
// sign is the direction of an energy cascade in turbulence).
//
// Arithmetic: double precision. All whole orders up to kFastOrders of one
// difference come from one pass, by multiplication (|d|, d^2, |d|^3, ...),
// never pow; other orders take pow(|d|, q) in the same pass, more slowly.
// Summation: each lag's terms are added in runs of 4,096 positions, each run
// in 8 interleaved partial sums of plain double additions; the runs' totals
// are combined by compensated (Neumaier) summation. The result does not
// depend on the processor's vector width or the number of threads: every
// build and machine gives the same bits.
//
// A heavy tail makes moments of high order infinite in the population while
// every sample moment stays finite: the sums here are always those of the
// data; whether an order's moment exists is for the statistics to judge.
//
// Nothing here writes, ends the process or needs the program's text layer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace lagsf {

// Whole orders from 1 to this come from the one pass by multiplication.
inline constexpr int kFastOrders = 8;

struct StructureRequest {
  std::vector<double> orders;  // each finite and > 0, in any order, repeats allowed
  int maxLag = 0;              // L >= 1
  bool signedOdd = false;      // also the signed means of odd whole orders
  // At most this many threads, the caller among them (0 or less: one a
  // core the caller may use). The count changes no bit.
  int threads = 0;
};

struct StructureFunctions {
  std::vector<double> orders;
  int maxLag = 0;
  // values[i * maxLag + (k - 1)] = S_q(k) for q = orders[i]; NaN for a lag
  // with no pair (k >= N, or every pair touches a gap).
  std::vector<double> values;
  // The same layout: the signed mean of d^q for odd whole q (up to
  // kFastOrders), NaN for any other order; empty unless asked for.
  std::vector<double> signedValues;
  // pairs[k - 1] = P(k), the pairs of lag k without a gap.
  std::vector<std::int64_t> pairs;

  double value(std::size_t order, int lag) const {
    return values[order * static_cast<std::size_t>(maxLag) + static_cast<std::size_t>(lag - 1)];
  }
};

// What structureFunctions throws when its stop flag cut the work short.
class StructureFunctionsStopped : public std::runtime_error {
 public:
  StructureFunctionsStopped() : std::runtime_error("the structure functions were stopped") {}
};

// The structure functions of `x` (NaN values are gaps). Throws
// std::invalid_argument, before any work, for an order that is not finite
// and positive, for maxLag < 1, and for an infinite value of x (naming its
// index: an infinite difference has no moment to estimate). Runs on one
// thread a core the caller may use (its affinity mask: taskset, a
// container's cpuset; at most request.threads), for a call of more than
// 4 * 10^6 pairs; under the program's floating-point settings, and gives the
// caller's back.
//
// `stop` (optional) lets another thread end a long call: every thread reads
// it before each stretch of a block's work (16 lags times 4,096 positions,
// never per term), and once it reads true no stretch begins; when that cut
// the work short, the call throws StructureFunctionsStopped after every
// thread has ended. A call that finished before it saw the flag returns its
// result. The flag is only read, so a run it never stops gives the same
// bits as a run without one.
//
//   x = {0, 1, 3, NaN, 4}, orders {1, 2}, maxLag 2:
//   lag 1: pairs (0,1) (1,2) -> |1|, |2|: S_1 = 1.5, S_2 = 2.5, P = 2
//   lag 2: pairs (0,2) (2,4) -> 3, 1:     S_1 = 2,   S_2 = 5,   P = 2
StructureFunctions structureFunctions(std::span<const double> x, const StructureRequest& request,
                                      const std::atomic<bool>* stop = nullptr);

// The compensated totals behind the structure functions of the pairs that
// start in the first `pairStarts` positions of `x`, which holds after them
// the next values of a longer series (its halo: maxLag values, or what is
// left): a block of a series too long for one call. For each order (the
// signed sum for an odd whole order when signedOdd) and lag, the Neumaier
// total of the lag's runs as the structure functions keep it, its sum and
// what its roundings lost (sum + lost is the lag's total), and the pairs
// without a gap. With pairStarts a multiple of the runs (4,096) and the
// block starting at such a multiple of the whole series, every run is one
// the whole series' call forms, to the bit; blocks' totals combined in a
// fixed order then give the same bits however the series was read.
// Refuses what structureFunctions refuses.
struct StructurePartials {
  std::vector<double> orders;
  int maxLag = 0;
  // sums[i * maxLag + (k - 1)] and lost[...] for q = orders[i], lag k.
  std::vector<double> sums;
  std::vector<double> lost;
  std::vector<std::int64_t> pairs;
};

StructurePartials structurePartials(std::span<const double> x, std::size_t pairStarts,
                                    const StructureRequest& request,
                                    const std::atomic<bool>* stop = nullptr);

}  // namespace lagsf
