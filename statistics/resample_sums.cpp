/*
 * Forms the sums of squared differences at lags 1 to lastLag, by a route chosen on series length.
 * Up to kProgramPoints values, the single-precision kernel adds them; a longer series goes through
 * second-order structure functions in double.
 */
#include "statistics/resample_sums.h"

#include <cmath>

#include "numeric/lag_kernels.h"
#include "numeric/structure_functions.h"
#include "statistics/constants.h"

namespace lagsf::stats {

std::vector<double> wideLagSums(std::span<const double> series, int lastLag) {
  std::vector<double> sums(static_cast<std::size_t>(lastLag), 0.0);
  if (series.size() < 2 || lastLag < 1) return sums;
  StructureRequest request;
  request.orders = {2.0};
  request.maxLag = lastLag;
  const StructureFunctions sf = structureFunctions(series, request);
  for (int k = 1; k <= lastLag; ++k) {
    const std::int64_t pairs = sf.pairs[static_cast<std::size_t>(k - 1)];
    // The value is a mean over the pairs, so their count turns it back into a sum: 0.5 over 8
    // pairs gives 4. A lag without pairs keeps 0.
    if (pairs > 0)
      sums[static_cast<std::size_t>(k - 1)] = sf.value(0, k) * static_cast<double>(pairs);
  }
  return sums;
}

namespace {

// Narrows only finished sums, so float rounding never builds up term by term.
void roundOnce(const std::vector<double>& wide, std::vector<float>& sums) {
  sums.resize(wide.size());
  for (std::size_t k = 0; k < wide.size(); ++k)
    sums[k] = static_cast<float>(wide[k]);
}

}  // namespace

void fitRangeLagSums(std::span<const float> series, int lastLag, std::vector<float>& sums) {
  if (series.size() > static_cast<std::size_t>(kProgramPoints)) {
    const std::vector<double> values(series.begin(), series.end());
    roundOnce(wideLagSums(values, lastLag), sums);
    return;
  }
  // Callers reuse this buffer between resamples, so it must be zeroed before the kernel adds to
  // it; its size alone tells the kernel how many lags to sum.
  sums.assign(static_cast<std::size_t>(lastLag), 0.0f);
  addLagSums(series, sums);
}

void fitRangeLagSums(std::span<const double> series, int lastLag, std::vector<float>& sums) {
  if (series.size() > static_cast<std::size_t>(kProgramPoints)) {
    roundOnce(wideLagSums(series, lastLag), sums);
    return;
  }
  // Narrowed before differencing, so both overloads agree on a short series.
  const std::vector<float> kept(series.begin(), series.end());
  sums.assign(static_cast<std::size_t>(lastLag), 0.0f);
  addLagSums(kept, sums);
}

}  // namespace lagsf::stats
