/*
 * Sizes and zeroes one float per lag, then has lagsf's kernel fill the sums in place.
 */
#include "statistics/resample_sums.h"

#include "numeric/lag_kernels.h"

namespace lagsf::stats {

void fitRangeLagSums(std::span<const float> series, int lastLag, std::vector<float>& sums) {
  sums.assign(static_cast<std::size_t>(lastLag), 0.0f);
  addLagSums(series, sums);
}

}  // namespace lagsf::stats
