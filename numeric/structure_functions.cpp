// Structure functions of every order. See structure_functions.h.
//
// Work: lags are shared out among threads in blocks; each lag's positions
// run in stretches of kRun terms, the lags of a block taking turns over the
// same stretch so that its values stay in cache. A run's sums are combined
// into the lag's totals by Neumaier's compensated addition, in the order of
// the runs, so neither the thread count nor the vector width changes a bit.
// A stop flag is read once a stretch, so it costs one load per 65,536 terms
// and a stop waits at most for the stretches under way. A run whose values
// hold no NaN takes the kernel's plain path (no gap mask, no pair count per
// term, one abs); only the runs that read a stretch with a gap take the
// gapped one. Both give the same bits.
#include "numeric/structure_functions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "numeric/fp_environment.h"
#include "numeric/structure_kernel.h"
#include "platform/cpu_features.h"
#include "platform/threads.h"

namespace lagsf {
namespace {

using structure::RunSums;

// Lags that take turns over one stretch of positions.
constexpr int kLagBlock = 16;

// A compensated running total (Neumaier): the sum and what its roundings lost.
struct Total {
  double sum = 0.0;
  double lost = 0.0;
  void add(double v) {
    const double t = sum + v;
    if (std::fabs(sum) >= std::fabs(v)) {
      lost += (sum - t) + v;
    } else {
      lost += (v - t) + sum;
    }
    sum = t;
  }
  double value() const { return sum + lost; }
};

structure::RunRoutine widestRoutine() {
#if LAGSF_WIDE_KERNELS
  if (platform::cpuHas(platform::CpuFeature::kAvx512F)) return structure::addRunAvx512;
  if (platform::cpuHas(platform::CpuFeature::kAvx2)) return structure::addRunAvx2;
#endif
  return structure::addRunAny;
}

struct Plan {
  int powers = 0;                  // whole powers 1..powers from the pass
  std::vector<double> realOrders;  // the other orders, by pow
  bool keepSigned = false;
};

// The totals of one lag: whole powers, signed odd powers, other orders, pairs.
struct LagTotals {
  Total abs[kFastOrders];
  Total signedSums[kFastOrders];
  std::vector<Total> real;
  std::int64_t pairs = 0;
};

// Where the gaps lie, by stretches of kRun positions from position 0 (the
// stretches the runs read): a run takes the gapped path only when a value
// it reads may be a NaN.
class GapMap {
 public:
  // Also refuses an infinite value, naming its index.
  explicit GapMap(std::span<const double> x) {
    const std::size_t stretches = x.size() / structure::kRun + 1;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (std::isinf(x[i])) throw std::invalid_argument("x[" + std::to_string(i) + "] is infinite");
      if (std::isnan(x[i])) {
        if (before_.empty()) before_.assign(stretches + 1, 0);
        before_[i / structure::kRun + 1] = 1;
      }
    }
    // From flags to counts: before_[s] is the stretches with a gap below s.
    for (std::size_t s = 1; s < before_.size(); ++s)
      before_[s] += before_[s - 1];
  }
  // True when a position from `first` to `last` (inclusive) may hold a gap.
  bool anyIn(std::int64_t first, std::int64_t last) const {
    if (before_.empty()) return false;
    const auto from = static_cast<std::size_t>(first / structure::kRun);
    const auto to = static_cast<std::size_t>(last / structure::kRun);
    return before_[to + 1] != before_[from];
  }

 private:
  std::vector<std::int32_t> before_;  // empty: no gap at all
};

// The terms of lags firstLag..lastLag; false when `stop` ended it before
// the last stretch.
// Only the pairs that start below `starts` are taken.
bool sumLagBlock(structure::RunRoutine routine, const Plan& plan, std::span<const double> x,
                 const GapMap& gaps, int firstLag, int lastLag, std::vector<LagTotals>& totals,
                 const std::atomic<bool>* stop, std::int64_t starts) {
  const auto n = static_cast<std::int64_t>(x.size());
  RunSums run{};
  for (std::int64_t start = 0; start + firstLag < n && start < starts; start += structure::kRun) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    for (int k = firstLag; k <= lastLag; ++k) {
      const std::int64_t end = std::min({start + structure::kRun, n - k, starts});
      if (end <= start) continue;
      // The run reads positions start .. end - 1 and start + k .. end + k - 1.
      const bool gapped = gaps.anyIn(start, end - 1) || gaps.anyIn(start + k, end + k - 1);
      routine(plan.powers, plan.keepSigned, gapped, x.data(), k, start, end, plan.realOrders.data(),
              static_cast<int>(plan.realOrders.size()), run);
      LagTotals& t = totals[static_cast<std::size_t>(k - 1)];
      for (int p = 0; p < plan.powers; ++p) {
        t.abs[p].add(run.abs[p]);
        if (plan.keepSigned) t.signedSums[p].add(run.signedSums[p]);
      }
      for (std::size_t r = 0; r < plan.realOrders.size(); ++r)
        t.real[r].add(run.real[r]);
      t.pairs += static_cast<std::int64_t>(run.pairs);
    }
  }
  return true;
}

bool wholeFast(double q) {
  return q == std::floor(q) && q >= 1 && q <= kFastOrders;
}

// Every lag's totals of the pairs that start below `starts`, formed on the
// threads; throws StructureFunctionsStopped when `stop` cut them short.
struct Formed {
  Plan plan;
  std::vector<LagTotals> totals;
};

Formed formTotals(std::span<const double> x, const StructureRequest& request,
                  const std::atomic<bool>* stop, std::int64_t starts) {
  if (request.maxLag < 1)
    throw std::invalid_argument("maxLag must be 1 or more, not " + std::to_string(request.maxLag));
  Plan plan;
  plan.keepSigned = request.signedOdd;
  for (const double q : request.orders) {
    if (!std::isfinite(q) || !(q > 0))
      throw std::invalid_argument("orders must be finite and above 0, not " + std::to_string(q));
    if (wholeFast(q)) {
      plan.powers = std::max(plan.powers, static_cast<int>(q));
    } else if (std::find(plan.realOrders.begin(), plan.realOrders.end(), q) ==
               plan.realOrders.end()) {
      plan.realOrders.push_back(q);
    }
  }
  if (plan.realOrders.size() > 16)
    throw std::invalid_argument("at most 16 orders other than the whole orders 1 to 8");
  if (plan.powers == 0) plan.powers = 1;
  const GapMap gaps(x);

  const ProgramFpSettings settings;
  const int lags = request.maxLag;
  std::vector<LagTotals> totals(static_cast<std::size_t>(lags));
  for (LagTotals& t : totals)
    t.real.resize(plan.realOrders.size());

  // Blocks of lags go to whichever thread asks next; each block's lags are
  // summed whole by one thread, so the bits do not depend on who took it.
  const structure::RunRoutine routine = widestRoutine();
  // The last lag with any pair: lags from N on have none.
  const int lastUseful = static_cast<int>(std::min<std::int64_t>(
      lags, std::max<std::int64_t>(static_cast<std::int64_t>(x.size()) - 1, 0)));
  const int blocks = (lastUseful + kLagBlock - 1) / kLagBlock;
  struct Shared {
    structure::RunRoutine routine;
    const Plan* plan;
    std::span<const double> x;
    const GapMap* gaps;
    std::vector<LagTotals>* totals;
    const std::atomic<bool>* stop;
    std::int64_t starts;
    int lastUseful, blocks;
    std::atomic<int> next{0};
    std::atomic<bool> cut{false};
  } shared{routine, &plan, x, &gaps, &totals, stop, starts, lastUseful, blocks};
  const auto work = [](void* argument) {
    auto& s = *static_cast<Shared*>(argument);
    FpEnvironment::establish();
    for (int b = s.next++; b < s.blocks; b = s.next++) {
      const int first = 1 + b * kLagBlock;
      if (!sumLagBlock(s.routine, *s.plan, s.x, *s.gaps, first,
                       std::min(s.lastUseful, first + kLagBlock - 1), *s.totals, s.stop,
                       s.starts)) {
        s.cut = true;
        return;
      }
    }
  };
  // One thread a core the caller may use (request.threads at most), no more
  // than there are blocks, and none for a call a thread's start would cost
  // more than it saves.
  int threads = 1;
  if (static_cast<double>(x.size()) * lastUseful > 4.0e6) {
    threads = std::min(platform::usableCores(), std::max(blocks, 1));
    if (request.threads > 0) threads = std::min(threads, request.threads);
  }
  std::vector<platform::Thread> helpers(static_cast<std::size_t>(threads - 1));
  std::size_t started = 0;
  if (threads > 1) {
    // Each helper starts on a processor other than the caller's, so that it
    // does not begin by waiting behind it; one that cannot be had leaves
    // its blocks to the others (fewer threads, same bits).
    const std::vector<int> others = platform::otherProcessors();
    for (std::size_t i = 0; i < helpers.size(); ++i) {
      const int processor = others.empty() ? -1 : others[i % others.size()];
      if (!helpers[i].start(work, &shared, processor)) break;
      ++started;
    }
  }
  work(&shared);
  for (std::size_t i = 0; i < started; ++i)
    helpers[i].join();
  const bool cut = shared.cut;
  if (cut) throw StructureFunctionsStopped();
  return Formed{std::move(plan), std::move(totals)};
}

}  // namespace

StructureFunctions structureFunctions(std::span<const double> x, const StructureRequest& request,
                                      const std::atomic<bool>* stop) {
  const Formed formed = formTotals(x, request, stop, static_cast<std::int64_t>(x.size()));
  const ProgramFpSettings settings;  // the means too
  const Plan& plan = formed.plan;
  const std::vector<LagTotals>& totals = formed.totals;
  const int lags = request.maxLag;
  StructureFunctions out;
  out.orders = request.orders;
  out.maxLag = lags;
  const std::size_t cells = request.orders.size() * static_cast<std::size_t>(lags);
  out.values.assign(cells, NAN);
  if (request.signedOdd) out.signedValues.assign(cells, NAN);
  out.pairs.resize(static_cast<std::size_t>(lags));
  for (int k = 1; k <= lags; ++k) {
    const LagTotals& t = totals[static_cast<std::size_t>(k - 1)];
    out.pairs[static_cast<std::size_t>(k - 1)] = t.pairs;
    if (t.pairs == 0) continue;
    const auto count = static_cast<double>(t.pairs);
    for (std::size_t i = 0; i < request.orders.size(); ++i) {
      const double q = request.orders[i];
      const std::size_t cell = i * static_cast<std::size_t>(lags) + static_cast<std::size_t>(k - 1);
      if (wholeFast(q)) {
        const auto p = static_cast<std::size_t>(q) - 1;
        out.values[cell] = t.abs[p].value() / count;
        if (request.signedOdd && p % 2 == 0)
          out.signedValues[cell] = t.signedSums[p].value() / count;
      } else {
        const auto r = static_cast<std::size_t>(
            std::find(plan.realOrders.begin(), plan.realOrders.end(), q) - plan.realOrders.begin());
        out.values[cell] = t.real[r].value() / count;
      }
    }
  }
  return out;
}

StructurePartials structurePartials(std::span<const double> x, std::size_t pairStarts,
                                    const StructureRequest& request,
                                    const std::atomic<bool>* stop) {
  const auto starts = static_cast<std::int64_t>(std::min(pairStarts, x.size()));
  const Formed formed = formTotals(x, request, stop, starts);
  const int lags = request.maxLag;
  StructurePartials out;
  out.orders = request.orders;
  out.maxLag = lags;
  const std::size_t cells = request.orders.size() * static_cast<std::size_t>(lags);
  out.sums.assign(cells, 0.0);
  out.lost.assign(cells, 0.0);
  out.pairs.resize(static_cast<std::size_t>(lags));
  for (int k = 1; k <= lags; ++k) {
    const LagTotals& t = formed.totals[static_cast<std::size_t>(k - 1)];
    out.pairs[static_cast<std::size_t>(k - 1)] = t.pairs;
    for (std::size_t i = 0; i < request.orders.size(); ++i) {
      const double q = request.orders[i];
      const std::size_t cell = i * static_cast<std::size_t>(lags) + static_cast<std::size_t>(k - 1);
      const Total* total = nullptr;
      if (wholeFast(q)) {
        const auto p = static_cast<std::size_t>(q) - 1;
        total = request.signedOdd && p % 2 == 0 ? &t.signedSums[p] : &t.abs[p];
      } else {
        const auto r = static_cast<std::size_t>(
            std::find(formed.plan.realOrders.begin(), formed.plan.realOrders.end(), q) -
            formed.plan.realOrders.begin());
        total = &t.real[r];
      }
      out.sums[cell] = total->sum;
      out.lost[cell] = total->lost;
    }
  }
  return out;
}

}  // namespace lagsf
