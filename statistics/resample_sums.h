// The lag sums of a resampled or simulated series, by lagsf's own kernel, so
// a resample's sums are formed exactly as the table's were.
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

// sums[k - 1] = the sum of (series[j + k] - series[j])^2 over j, lag k =
// 1..lastLag, with lagsf's roundings and order; only these lags are summed.
// A lag at or past the series' length has no terms and stays 0.0. `sums` is
// resized to lastLag.
void fitRangeLagSums(std::span<const float> series, int lastLag, std::vector<float>& sums);

}  // namespace lagsf::stats
