#include "tools/lagfit/lag_sums.h"

#include <algorithm>

#include "numeric/lag_kernels.h"

namespace lagsf::lagfit {

void fitRangeLagSums(std::span<const float> series, int lastLag, std::vector<float>& sums) {
  // The kernel takes a whole series buffer and forms all 1000 lags; only the
  // first lastLag are kept.
  thread_local std::vector<float> buffer(kSeriesCapacity, 0.0f);
  thread_local std::vector<float> all(kLagCount, 0.0f);
  std::copy(series.begin(), series.end(), buffer.begin());
  std::fill(all.begin(), all.end(), 0.0f);
  addLagSums(buffer.data(), static_cast<std::int32_t>(series.size()), all.data());
  sums.assign(all.begin(), all.begin() + lastLag);
}

}  // namespace lagsf::lagfit
